#pragma once

#include "OnboardingFinishFlow.h"
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "Views/Components/KeyDraft.h"
#include "Views/Components/ProviderFormFieldsViewState.h"
#include "Views/Components/LocationConnectionTest.h"

#include "Security/ParsedRecoveryKit.h"
#include "Security/RecoveryKitPayload.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace halvet {

class BackupWorkbenchViewModel;
class SourcePathPicker;

// The rules of the first-run wizard: four steps from file access through a storage location
// (new or existing, with a connection test) and its key to the first plan, and the finish that
// creates them and starts the first backup. A fresh state starts from the initial values (with a
// newly generated key); the main window makes one each time the wizard is shown.
class OnboardingWizardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window gives the wizard its state.")

    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool modeIsImport READ modeIsImport WRITE setModeIsImport NOTIFY changed)
    Q_PROPERTY(QString focusToken READ focusToken NOTIFY changed)
    Q_PROPERTY(bool showsBackToMain READ showsBackToMain NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // {step, title, reachable, current} per pill.
    Q_PROPERTY(QVariantList pills READ pills NOTIFY changed)
    Q_PROPERTY(FullDiskAccessGuideViewState *fdaGuide READ fdaGuide CONSTANT)

    // Step 2.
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

    // Step 3.
    // The new repository's key, or the existing repository's passphrase.
    Q_PROPERTY(KeyDraft *key READ key CONSTANT)
    Q_PROPERTY(QString step3ExportNotice READ step3ExportNoticeText NOTIFY changed)
    Q_PROPERTY(bool customExportEnabled READ customExportEnabled NOTIFY changed)
    Q_PROPERTY(bool isStep3Valid READ isStep3Valid NOTIFY changed)

    // Step 4.
    Q_PROPERTY(QString planName READ planName WRITE setPlanName NOTIFY changed)
    Q_PROPERTY(int scheduleIndex READ scheduleIndex WRITE setScheduleIndex NOTIFY changed)
    Q_PROPERTY(QStringList scheduleTitles READ scheduleTitles NOTIFY changed)
    // {path, isFile, checked} per listed source.
    Q_PROPERTY(QVariantList sourceRows READ sourceRows NOTIFY changed)
    Q_PROPERTY(bool devExcludes READ devExcludes WRITE setDevExcludes NOTIFY changed)
    Q_PROPERTY(bool cloudExcludes READ cloudExcludes WRITE setCloudExcludes NOTIFY changed)
    Q_PROPERTY(bool isFinishing READ isFinishing NOTIFY changed)
    Q_PROPERTY(bool finishEnabled READ finishEnabled NOTIFY changed)

public:
    // The suggested sources, in their "~/" form.
    static const QStringList &defaultSourceCandidates();
    // The suggestions that exist, "~/Workspaces" left out; "~/Documents" and "~/Desktop" when
    // none does.
    static QStringList initialExistingDefaultPaths();
    // The repository password of a connection test before a key is typed.
    static QString placeholderTestPassword() { return QStringLiteral("test"); }

    explicit OnboardingWizardState(BackupWorkbenchViewModel *viewModel, QObject *parent = nullptr);
    ~OnboardingWizardState() override;

    QVariantMap texts() const;
    AppLanguage language() const;
    // The wizard left the screen: its connection test stops (a finish goes on).
    void leaveScreen();

    // Shell.
    int step() const { return m_step; }
    bool modeIsImport() const { return m_key->importing(); }
    void setModeIsImport(bool import);
    QString focusToken() const;
    bool showsBackToMain() const;
    bool hasError() const;
    QString errorMessage() const;
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void backToMain();
    // The furthest step the pills may reach.
    int furthestReachableStep() const;
    QVariantList pills() const;
    // A pill: to that step when it is reachable (clearing the error banner), else nothing.
    Q_INVOKABLE void selectPill(int step);
    FullDiskAccessGuideViewState *fdaGuide() const { return m_fdaGuide; }
    // Step 1's two buttons.
    Q_INVOKABLE void continueFromDiskAccess();

    // Step 2.
    ProviderFormFieldsViewState *form() const { return m_form; }
    QVariantList tiles() const;
    Q_INVOKABLE void pickPreset(const QString &presetRaw);
    bool isTesting() const { return m_test.isTesting(); }
    bool testVerified() const { return m_testVerified; }
    std::optional<QString> testStatusMessage() const { return m_testStatusMessage; }
    std::optional<QString> testError() const { return m_testError; }
    QString verificationText() const;
    bool connectionValid() const;
    bool testEnabled() const;
    Q_INVOKABLE void startConnectionTest();
    Q_INVOKABLE void cancelConnectionTest();
    Q_INVOKABLE void backFromLocation();
    Q_INVOKABLE void continueFromLocation();
    // The autofill from a recovery kit: the first call before the open panel shows, the second
    // with the file chosen (read and parsed on a worker thread).
    Q_INVOKABLE void beginRecoveryKitAutofill();
    Q_INVOKABLE void autofillFromRecoveryKitPDF(const QUrl &file);
    void applyRecoveryKit(const ParsedRecoveryKit &kit);

    // Step 3.
    KeyDraft *key() const { return m_key; }
    std::optional<QString> step3ExportNotice() const { return m_step3ExportNotice; }
    QString step3ExportNoticeText() const { return m_step3ExportNotice.value_or(QString()); }
    bool customExportEnabled() const;
    bool isStep3Valid() const;
    // The kit the draft export writes (the repository does not exist yet).
    RecoveryKitPayload draftRecoveryKitPayload() const;
    Q_INVOKABLE void exportDraftRecoveryKitPDF();
    AsyncTask<> runDraftRecoveryKitExport();
    Q_INVOKABLE void backFromKey();
    Q_INVOKABLE void continueFromKey();

    // Step 4.
    QString planName() const { return m_planName; }
    void setPlanName(const QString &name);
    PlanSchedule schedule() const { return m_schedule; }
    int scheduleIndex() const;
    void setScheduleIndex(int index);
    QStringList scheduleTitles() const;
    QStringList customFolders() const { return m_customFolders; }
    QSet<QString> selectedSources() const { return m_selectedSources; }
    // The listed sources: suggestions that exist or are ticked, the picked paths and the ticked
    // ones, without duplicates, sorted.
    QStringList sourceList() const;
    QVariantList sourceRows() const;
    Q_INVOKABLE void setSourceChecked(const QString &path, bool checked);
    // Paths chosen in the picker: listed (once) and ticked.
    void addPickedPaths(const QStringList &paths);
    Q_INVOKABLE void chooseSources();
    bool devExcludes() const { return m_devExcludes; }
    void setDevExcludes(bool on);
    bool cloudExcludes() const { return m_cloudExcludes; }
    void setCloudExcludes(bool on);
    Q_INVOKABLE void backFromPlan();

    // Finish.
    bool isFinishing() const { return m_isFinishing; }
    bool finishEnabled() const;
    // The finish button: refused while a run is going or the steps are incomplete; otherwise the
    // run starts and `isFinishing` is true before this returns.
    Q_INVOKABLE void finish();
    AsyncTask<> runFinish();
    OnboardingFinishFlow::Inputs finishInputs() const;

signals:
    void changed();

private:
    QString text(const char *zh, const char *en) const;
    void setStep(int step);
    void clearTestOutcome();
    AsyncTask<> probe(quint64 generation, RepositoryBackend backend, RepositorySecrets secrets, std::stop_token cancel);

    QPointer<BackupWorkbenchViewModel> m_viewModel;
    FullDiskAccessGuideViewState *m_fdaGuide;
    ProviderFormFieldsViewState *m_form;

    KeyDraft *m_key;

    int m_step = 1;
    LocationConnectionTest m_test;
    bool m_testVerified = false;
    std::optional<QString> m_testStatusMessage;
    std::optional<QString> m_testError;

    std::optional<QString> m_step3ExportNotice;
    bool m_isExporting = false;

    QString m_planName;
    PlanSchedule m_schedule = PlanSchedule::daily22;
    QStringList m_customFolders;
    QSet<QString> m_selectedSources;
    bool m_devExcludes = true;
    bool m_cloudExcludes = true;
    SourcePathPicker *m_picker = nullptr;

    bool m_isFinishing = false;
    std::shared_ptr<OnboardingFinishFlow::Progress> m_finishProgress;
};

} // namespace halvet
