#pragma once

#include "Views/Components/KeyDraft.h"
#include "Views/Components/LocationConnectionTest.h"
#include "Views/Components/ProviderFormFieldsViewState.h"

#include "Localization/LocalizedText.h"
#include "Security/ParsedRecoveryKit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <stop_token>

namespace halvet {

class LocationOperations;
class PathProbeCache;
class SettingsModel;

// Step 2 of the first-run wizard: the storage location, a new repository or an existing one by
// the key's mode, with the provider tiles and form, the connection test of the location as typed,
// and the autofill from a recovery kit, which fills the form and the key.
class OnboardingLocationStepState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The wizard gives its steps their states.")

    Q_PROPERTY(ProviderFormFieldsViewState *form READ form CONSTANT)
    // {preset, name, subtitle, selected} per tile.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY changed)
    Q_PROPERTY(bool testVerified READ testVerified NOTIFY changed)
    // The verification line: the outcome's text and whether it is green.
    Q_PROPERTY(QString verificationText READ verificationText NOTIFY changed)
    Q_PROPERTY(bool verificationIsGood READ testVerified NOTIFY changed)
    Q_PROPERTY(bool testEnabled READ testEnabled NOTIFY changed)
    Q_PROPERTY(bool connectionValid READ connectionValid NOTIFY changed)

public:
    // The connection test probes through the location operations; where a local folder and the
    // first plan's sources lead is asked of the wizard's path cache.
    OnboardingLocationStepState(const SettingsModel &settings, LocationOperations &locations, KeyDraft *key,
                                PathProbeCache &pathProbes, QObject *parent = nullptr);
    ~OnboardingLocationStepState() override;

    AppLanguage language() const;
    ProviderFormFieldsViewState *form() const { return m_form; }
    QVariantList tiles() const;
    // A tile: the form starts anew for its provider, also for the tile already selected.
    Q_INVOKABLE void pickPreset(const QString &presetRaw);
    bool connectionValid() const;

    bool isTesting() const { return m_test.isTesting(); }
    bool testVerified() const { return m_testVerified; }
    std::optional<QString> testStatusMessage() const { return m_testStatusMessage; }
    std::optional<QString> testError() const { return m_testError; }
    QString verificationText() const;
    bool testEnabled() const;
    Q_INVOKABLE void startConnectionTest();
    Q_INVOKABLE void cancelConnectionTest();
    // The step is left: a running test stops and writes nothing; whether one ran.
    bool stopTest();
    // The key's mode changed: the test and its outcome, and the kit's notice, were for the other.
    void modeChanged();
    // The folders the first plan will back up, asked for when a local folder is typed: a local
    // folder inside one of them is warned of. `backedUpSourcesChanged` looks again.
    void setBackedUpSources(std::function<QStringList()> sources);
    void backedUpSourcesChanged();

    // The autofill from a recovery kit: the first call before the open panel shows, the second
    // with the file chosen (read and parsed on a worker thread).
    Q_INVOKABLE void beginRecoveryKitAutofill();
    // "Fill from recovery kit": begins as above and opens the picker of the kit's PDF file; the
    // file picked fills the form.
    Q_INVOKABLE void chooseRecoveryKit();
    Q_INVOKABLE void autofillFromRecoveryKitPDF(const QUrl &file);
    void applyRecoveryKit(const ParsedRecoveryKit &kit);

signals:
    void changed();

private:
    LocalizedText text{[this] { return language(); }};
    // A form change: a test of other values stops, and the outcome goes.
    void formChanged();
    void clearTestOutcome();
    void updateLocalPathWarning();
    // What the connection test would probe now; nothing while the form holds no location.
    std::optional<LocationConnectionTest::Subject> testSubject() const;
    AsyncTask<> probe(quint64 generation, RepositoryBackend backend, RepositorySecrets secrets, std::stop_token cancel);
    LocationConnectionTest::Verdict verdictOf(const ConnectionProbeResult &result) const;

    const SettingsModel &m_settings;
    LocationOperations &m_locations;
    KeyDraft *const m_key;
    PathProbeCache &m_pathProbes;
    ProviderFormFieldsViewState *const m_form;
    LocationConnectionTest m_test;
    bool m_testVerified = false;
    std::optional<QString> m_testStatusMessage;
    std::optional<QString> m_testError;
    std::function<QStringList()> m_backedUpSources;
};

} // namespace halvet
