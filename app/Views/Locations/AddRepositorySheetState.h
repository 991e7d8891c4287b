#pragma once

#include "LocationSheetState.h"
#include "Views/Components/KeyDraft.h"
#include "Views/Components/ScreenServices.h"
#include "ViewModels/PlanDraft.h"

#include "Security/ParsedRecoveryKit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <stop_token>

namespace halvet {

class PathProbeCache;
class WorkspaceModel;
struct ScreenParts;

// The rules of the add-location sheet: initialize a new restic repository at a location or
// connect one that exists there, with the provider tiles and form, the optional connection
// test, the master key (generated or typed, or the existing repository's passphrase, which a
// recovery kit can fill in), the confirmation that the key is kept safe, and the submission
// through the view model. Opened from the plan editor, the sheet returns to the editor's draft.
//
// The sheet counts as closed once the view model's active sheet is no longer this one: a
// running test and host-key probe stop then, and a submission still running stores the
// location but no longer moves the window anywhere.
class AddRepositorySheetState : public LocationSheetState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sheet router gives the sheet its state.")

    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    // "initialize" or "importExisting".
    Q_PROPERTY(QString mode READ modeRaw WRITE setModeRaw NOTIFY changed)
    Q_PROPERTY(bool returnsToPlan READ returnsToPlan CONSTANT)
    // {preset, name, selected} per provider tile, in tile order.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(QString focusToken READ focusToken NOTIFY changed)

    // The master key, or the existing repository's passphrase.
    Q_PROPERTY(KeyDraft *key READ key CONSTANT)

    Q_PROPERTY(bool testEnabled READ testEnabled NOTIFY changed)

    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY changed)
    // Why the primary button is disabled, shown beside it; empty while it is enabled or a
    // submission runs.
    Q_PROPERTY(QString submitBlockedReason READ submitBlockedReason NOTIFY changed)
    // The connection test passed and the footer asks only for the box that confirms the key is
    // stored: once the test's verdict shows, the sheet brings that box into view.
    Q_PROPERTY(bool asksForKeyConfirmationAfterTest READ asksForKeyConfirmationAfterTest NOTIFY changed)
    Q_PROPERTY(QString sheetError READ sheetErrorText NOTIFY changed)
    // An import found the repository in the list already: the notice naming its location, and
    // the primary button closes the sheet. Empty otherwise.
    Q_PROPERTY(QString sheetNotice READ sheetNotice NOTIFY changed)
    Q_PROPERTY(bool offersClose READ offersClose NOTIFY changed)

public:
    enum class Mode { initialize, importExisting };

    // Besides the parts every location sheet shows: the workspace, whose plans a local folder
    // may lie in, the clipboard the new key is copied to, and the mount table, on whose changes
    // the sheet asks again where links lead.
    struct Parts
    {
        LocationSheetState::Parts sheet;
        const WorkspaceModel &workspace;
        std::function<void(const QString &text, bool isSensitive)> copyToPasteboard;
        ScreenServices::Follow followMountTable;

        static Parts from(const ScreenParts &screen);
    };

    AddRepositorySheetState(Parts parts, std::optional<PlanDraft> returningToPlanDraft, QObject *parent = nullptr);
    ~AddRepositorySheetState() override;

    QVariantMap texts() const;

    Mode mode() const { return m_key->importing() ? Mode::importExisting : Mode::initialize; }
    void setMode(Mode mode);
    QString modeRaw() const;
    void setModeRaw(const QString &raw);
    bool returnsToPlan() const { return m_returningToPlanDraft.has_value(); }
    QVariantList tiles() const;
    Q_INVOKABLE void pickPreset(const QString &presetRaw);
    QString focusToken() const;

    KeyDraft *key() const { return m_key; }

    // The autofill from a recovery kit: the first call before the open panel shows, the second
    // with the file the user chose (reading and parsing run on a worker thread).
    Q_INVOKABLE void beginRecoveryKitAutofill();
    // "Fill from recovery kit": begins as above and opens the picker of the kit's PDF file; the
    // file picked fills the form.
    Q_INVOKABLE void chooseRecoveryKit();
    Q_INVOKABLE void autofillFromRecoveryKitPDF(const QUrl &file);
    // Fills the sheet from a kit that was read.
    void applyRecoveryKit(const ParsedRecoveryKit &kit);

    bool testEnabled() const;
    // Starts a test, replacing a running one; only the newest test writes its verdict.
    Q_INVOKABLE void startConnectionTest();

    bool isSubmitting() const { return m_isSubmitting; }
    bool canSubmit() const;
    bool submitEnabled() const { return offersClose() || (canSubmit() && !m_isSubmitting); }
    // The first of what is missing, in the order of the sheet: the connection, the key, the
    // confirmation that the key is kept safe.
    QString submitBlockedReason() const;
    bool asksForKeyConfirmation() const;
    bool asksForKeyConfirmationAfterTest() const { return testSuccess() && asksForKeyConfirmation(); }
    std::optional<QString> sheetError() const { return m_sheetError; }
    QString sheetErrorText() const { return m_sheetError.value_or(QString()); }
    QString sheetNotice() const;
    // The last import found its repository listed already, and the form is unchanged since.
    bool offersClose() const { return m_listedLocationName.has_value(); }
    // The primary button: adds the location, or closes the sheet once the repository was found
    // in the list.
    Q_INVOKABLE void submit();
    AsyncTask<> runSubmission();
    // The close symbol and Cancel (Escape): back to the plan editor's draft, or closed.
    Q_INVOKABLE void cancelAndReturn();

protected:
    LocationConnectionTest::Verdict verdictOf(const ConnectionProbeResult &result) const override;

private:
    void clearTestResult();
    void clearListedNotice();
    // The warning of a local folder inside folders a plan backs up: the plan the sheet returns
    // to, whose destination it becomes, first; then every stored plan. Paths are compared where
    // their links lead, as the path cache has read it.
    void updateLocalPathWarning();
    // What the connection test would probe now; nothing while the form holds no location.
    std::optional<LocationConnectionTest::Subject> testSubject() const;
    // A test of other values than the form's and the key's stops.
    void stopTestOfOtherValues();

    const WorkspaceModel &m_workspace;
    const std::optional<PlanDraft> m_returningToPlanDraft;
    KeyDraft *const m_key;
    PathProbeCache *const m_pathProbes;

    bool m_isSubmitting = false;
    std::optional<QString> m_sheetError;
    // The name of the stored location that reaches the repository the last import named.
    std::optional<QString> m_listedLocationName;
};

} // namespace halvet
