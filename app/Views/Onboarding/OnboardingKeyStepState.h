#pragma once

#include "ViewModels/AsyncTask.h"
#include "Views/Components/KeyDraft.h"

#include "Localization/AppLanguage.h"
#include "Security/RecoveryKitPayload.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace halvet {

class ActivityFeed;
class LocationOperations;
class SettingsModel;
class SystemStatusModel;
class ProviderFormFieldsViewState;

// Step 3 of the first-run wizard: the key of the location the form describes, with the draft
// recovery kit its export writes before the repository exists. The kit is the saved copy of its
// key, so its export confirms the key; the notice that names the kit holds only for the key it
// was written with.
class OnboardingKeyStepState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The wizard gives its steps their states.")

    Q_PROPERTY(QString exportNotice READ exportNoticeText NOTIFY changed)
    Q_PROPERTY(bool customExportEnabled READ customExportEnabled NOTIFY changed)
    Q_PROPERTY(bool isValid READ isValid NOTIFY changed)

public:
    // `form` describes the location the key is for. The kit names restic's version as last read
    // and is written through the location operations; a failure goes to the activity feed.
    OnboardingKeyStepState(const SettingsModel &settings, const SystemStatusModel &systemStatus, ActivityFeed &activity,
                           LocationOperations &locations, KeyDraft *key, const ProviderFormFieldsViewState *form,
                           QObject *parent = nullptr);

    std::optional<QString> exportNotice() const { return m_exportNotice; }
    QString exportNoticeText() const { return m_exportNotice.value_or(QString()); }
    // A typed passphrase exports once it is not blank.
    bool customExportEnabled() const;
    // The key counts: confirmed and not blank.
    bool isValid() const;

    // The kit the draft export writes (the repository does not exist yet).
    RecoveryKitPayload draftRecoveryKitPayload() const;
    Q_INVOKABLE void exportDraftRecoveryKitPDF();
    AsyncTask<> runDraftRecoveryKitExport();

signals:
    void changed();

private:
    AppLanguage language() const;

    const SettingsModel &m_settings;
    const SystemStatusModel &m_systemStatus;
    ActivityFeed &m_activity;
    LocationOperations &m_locations;
    KeyDraft *const m_key;
    const ProviderFormFieldsViewState *const m_form;
    std::optional<QString> m_exportNotice;
    bool m_isExporting = false;
};

} // namespace halvet
