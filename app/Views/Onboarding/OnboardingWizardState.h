#pragma once

#include "OnboardingFinishFlow.h"
#include "OnboardingKeyStepState.h"
#include "OnboardingLocationStepState.h"
#include "OnboardingPlanStepState.h"
#include "Localization/LocalizedText.h"
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "Views/Components/KeyDraft.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class LocationOperations;
class NavigationModel;
class PlanOperations;
class SettingsModel;
class SystemStatusModel;
class WorkspaceModel;
struct ScreenParts;

// The first-run wizard: four steps from file access through a storage location (new or
// existing, with a connection test) and its key to the first plan, and the finish that creates
// them and starts the first backup. This object holds the way through the steps (the current
// step, the pills, Back and Next, the mode that the location and key steps share), the texts,
// the error banner and the finish; each step's own rules live in its step state. A fresh state
// starts from the initial values (with a newly generated key); the main window makes one each
// time the wizard is shown.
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
    Q_PROPERTY(OnboardingLocationStepState *location READ location CONSTANT)
    // The new repository's key, or the existing repository's passphrase.
    Q_PROPERTY(KeyDraft *key READ key CONSTANT)
    Q_PROPERTY(OnboardingKeyStepState *keyStep READ keyStep CONSTANT)
    Q_PROPERTY(OnboardingPlanStepState *plan READ plan CONSTANT)

    Q_PROPERTY(bool isFinishing READ isFinishing NOTIFY changed)
    Q_PROPERTY(bool finishEnabled READ finishEnabled NOTIFY changed)
    // Why the current step's Next (or the finish) is off, in the footer beside it; empty while it
    // is on.
    Q_PROPERTY(QString nextBlockedReason READ nextBlockedReason NOTIFY changed)

public:
    // The parts the wizard and its steps show and call, and the clipboard and the mount table's
    // changes.
    struct Parts
    {
        SettingsModel &settings;
        SystemStatusModel &systemStatus;
        WorkspaceModel &workspace;
        ActivityFeed &activity;
        NavigationModel &navigation;
        LocationOperations &locations;
        PlanOperations &plans;
        BackupRunsModel &backups;
        std::function<void(const QString &text, bool isSensitive)> copyToPasteboard;
        ScreenServices::Follow followMountTable;

        static Parts from(const ScreenParts &screen);
    };

    explicit OnboardingWizardState(Parts parts, QObject *parent = nullptr);
    ~OnboardingWizardState() override;

    QVariantMap texts() const;
    AppLanguage language() const;
    // The wizard left the screen: its connection test stops (a finish goes on).
    void leaveScreen();

    FullDiskAccessGuideViewState *fdaGuide() const { return m_fdaGuide; }
    OnboardingLocationStepState *location() const { return m_location; }
    KeyDraft *key() const { return m_key; }
    OnboardingKeyStepState *keyStep() const { return m_keyStep; }
    OnboardingPlanStepState *plan() const { return m_plan; }

    int step() const { return m_step; }
    bool modeIsImport() const { return m_key->importing(); }
    // New repository or existing one: the location's test and the key are the other mode's now.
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

    // Back and Next of each step; Next leads on once the step allows.
    Q_INVOKABLE void continueFromDiskAccess();
    Q_INVOKABLE void backFromLocation();
    Q_INVOKABLE void continueFromLocation();
    Q_INVOKABLE void backFromKey();
    Q_INVOKABLE void continueFromKey();
    Q_INVOKABLE void backFromPlan();

    bool isFinishing() const { return m_isFinishing; }
    bool finishEnabled() const;
    QString nextBlockedReason() const;
    // The finish button: refused while a run is going or the steps are incomplete; otherwise the
    // run starts and `isFinishing` is true before this returns.
    Q_INVOKABLE void finish();
    AsyncTask<> runFinish();
    OnboardingFinishFlow::Inputs finishInputs() const;

signals:
    void changed();

private:
    LocalizedText text{[this] { return language(); }};
    void setStep(int step);

    Parts m_parts;
    FullDiskAccessGuideViewState *const m_fdaGuide;
    KeyDraft *const m_key;
    // Made before the location step, which asks its path cache where links lead.
    OnboardingPlanStepState *const m_plan;
    OnboardingLocationStepState *const m_location;
    OnboardingKeyStepState *const m_keyStep;

    int m_step = 1;
    bool m_isFinishing = false;
    std::shared_ptr<OnboardingFinishFlow::Progress> m_finishProgress;
};

} // namespace halvet
