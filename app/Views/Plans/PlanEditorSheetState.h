#pragma once

#include "Localization/AppLanguage.h"
#include "PlanEditorDestinationsTabState.h"
#include "PlanEditorExclusionsTabState.h"
#include "PlanEditorPolicyTabState.h"
#include "PlanEditorSourcesTabState.h"
#include "Localization/LocalizedText.h"
#include "Engine/RefusedRule.h"
#include "Persistence/RepositoryProfile.h"
#include "ViewModels/AsyncTask.h"
#include "ViewModels/WorkOutcome.h"
#include "ViewModels/LocationConnectionStatus.h"
#include "ViewModels/PlanDraft.h"
#include "Views/Components/ScreenServices.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <stop_token>

namespace halvet {

class ActivityFeed;
class BackupRunsModel;
class NavigationModel;
class PlanOperations;
class SettingsModel;
class SystemStatusModel;
class WorkspaceModel;
class PathProbeCache;
struct ScreenParts;

// The rules of the plan editor sheet: its own copy of the draft, the title, the name and the
// enabled switch, the tab bar with its counts, and the footer's Delete, Cancel and Save with the
// delete confirmation. Each tab has a state of its own over the same draft. It reads a copy of
// the view model's state (Inputs) and calls the view model (Actions).
//
// The draft keeps only destinations the workspace knows: unknown identifiers (a location removed
// since the plan was saved) are dropped when the sheet takes the draft, and the save drops those
// removed meanwhile, so a plan is never saved with no real destination.
class PlanEditorSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sheet router gives the plan editor its state.")

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder NOTIFY changed)
    Q_PROPERTY(QString autoScheduleText READ autoScheduleText NOTIFY changed)
    Q_PROPERTY(QStringList tabTitles READ tabTitles NOTIFY changed)
    Q_PROPERTY(QString deleteText READ deleteText NOTIFY changed)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)
    Q_PROPERTY(QString saveText READ saveText NOTIFY changed)
    Q_PROPERTY(QString deleteAlertTitle READ deleteAlertTitle NOTIFY changed)
    Q_PROPERTY(QString deleteAlertMessage READ deleteAlertMessage NOTIFY changed)
    Q_PROPERTY(QString deleteAlertConfirmText READ deleteAlertConfirmText NOTIFY changed)

    // The index of the active tab in the tab bar (sources, destinations, exclusions, policy).
    Q_PROPERTY(int activeTab READ activeTabIndex WRITE setActiveTabIndex NOTIFY changed)
    // The active tab's raw value: the sheet's focus suppressor runs again when it changes.
    Q_PROPERTY(QString activeTabID READ activeTabID NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool planEnabled READ planEnabled WRITE setPlanEnabled NOTIFY changed)

    Q_PROPERTY(bool isDeletePresent READ isDeletePresent NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool isConfirmingDeletePlan READ isConfirmingDeletePlan WRITE setConfirmingDeletePlan NOTIFY changed)
    // Why the last save or delete failed, shown in the sheet; empty when there is nothing to say.
    Q_PROPERTY(QString sheetError READ sheetError NOTIFY changed)
    // Why Save is off, in the footer on every tab: what to do first, naming the tab that holds
    // it; empty while Save is on or a save or a delete runs.
    Q_PROPERTY(QString saveBlockedReason READ saveBlockedReason NOTIFY changed)
    // Per tab of the tab bar, whether it holds what keeps Save off (the tab bar marks it).
    Q_PROPERTY(QVariantList tabMarks READ tabMarks NOTIFY changed)
    // The destinations whose repository folder lies inside a source; empty when none does.
    Q_PROPERTY(QString nestedRepositoryWarning READ nestedRepositoryWarning NOTIFY changed)

    Q_PROPERTY(PlanEditorSourcesTabState *sources READ sources CONSTANT)
    Q_PROPERTY(PlanEditorDestinationsTabState *destinations READ destinations CONSTANT)
    Q_PROPERTY(PlanEditorExclusionsTabState *exclusions READ exclusions CONSTANT)
    Q_PROPERTY(PlanEditorPolicyTabState *policy READ policy CONSTANT)

public:
    struct Inputs
    {
        AppLanguage language = AppLanguage::en;
        // The workspace's storage locations, in stored order.
        QList<RepositoryProfile> repositories;
        // The workspace's plans, as stored.
        QList<BackupPlan> plans;
        std::function<LocationConnectionStatus(const RepositoryProfile &)> connectionStatus;
        // The plan whose backup runs now, if any.
        std::optional<QUuid> runningBackupPlanID;
    };

    struct Actions
    {
        // Whether the plan was saved (the view model reports any failure itself; the sheet then
        // takes the message over).
        std::function<AsyncTask<bool>(PlanDraft)> savePlanDraft;
        std::function<AsyncTask<>(QUuid)> deletePlan;
        // How many of a location's snapshots no plan marked, counted off the GUI thread
        // (PlanOperations::snapshotsOutsidePlans).
        std::function<AsyncTask<WorkOutcome<qint64>>(QUuid, std::stop_token)> snapshotsOutsidePlans;
        // Whether the workspace still holds the plan (after a delete).
        std::function<bool(const QUuid &)> planExists;
        // Hands over the message of the failure just reported and takes it off the main window.
        std::function<std::optional<QString>()> takeErrorMessage;
        // Replaces the editor with the add-location sheet, which returns to this draft.
        std::function<void(const PlanDraft &)> openAddLocation;
        // Closes the sheet.
        std::function<void()> dismiss;
    };

    // The parts the editor shows and calls, and the mount table's changes (the sources' probes
    // follow them).
    struct Parts
    {
        SettingsModel &settings;
        WorkspaceModel &workspace;
        SystemStatusModel &systemStatus;
        BackupRunsModel &backups;
        ActivityFeed &activity;
        PlanOperations &plans;
        NavigationModel &navigation;
        ScreenServices::Follow followMountTable;

        static Parts from(const ScreenParts &screen);
    };

    explicit PlanEditorSheetState(QObject *parent = nullptr);
    ~PlanEditorSheetState() override;

    // Takes the parts' state as inputs (again whenever the parts the editor reads change) and
    // acts through them. The sheet closes by clearing the navigation's active sheet.
    void attach(Parts parts);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions);

    // The draft the sheet opens on (after setInputs: destinations the workspace does not know
    // are dropped here). The sheet-local fields start afresh.
    void setDraft(PlanDraft draft);
    const PlanDraft &draft() const { return m_draft; }
    // Changes the draft through `edit` and tells every tab.
    void editDraft(const std::function<void(PlanDraft &)> &edit);

    // The draft's destinations that name a stored location, in order.
    QList<QUuid> knownDestinations(const QList<QUuid> &ids) const;
    // The plan the draft edits, as stored; none for a new plan or one deleted meanwhile.
    std::optional<BackupPlan> storedPlan() const;

    // The file-system look-ups the tabs share.
    PathProbeCache &pathProbes() { return *m_pathProbes; }

    LocalizedText text{[this] { return m_inputs.language; }};

    QString title() const;
    QString namePlaceholder() const;
    QString autoScheduleText() const;
    QStringList tabTitles() const;
    QString deleteText() const;
    QString cancelText() const;
    QString saveText() const;
    QString deleteAlertTitle() const;
    QString deleteAlertMessage() const;
    QString deleteAlertConfirmText() const;

    int activeTabIndex() const;
    void setActiveTabIndex(int index);
    QString activeTabID() const;
    QString name() const { return m_draft.name; }
    void setName(const QString &name);
    bool planEnabled() const { return m_draft.isEnabled; }
    void setPlanEnabled(bool enabled);

    // Only for a saved plan.
    bool isDeletePresent() const { return m_draft.existingPlanID.has_value(); }
    // Not while the plan's own backup runs (the view model would refuse it), nor while a save
    // or a delete runs.
    bool canDelete() const;
    // A source that is not blank, a destination, no exclusion rule restic refuses, and no save
    // or delete running.
    bool canSave() const;
    // The draft's custom exclusion rules, as typed (trimmed) and in order, that a run could not
    // hand restic (BackupRunOptions::refusedRules(): as written, and as the run passes them for the
    // sources where the path cache says their links lead).
    QList<RefusedRule> refusedRules() const;
    // The one line under the rules: the first refused rule (RefusedRule::description()) and how
    // many more the box marks; empty when it takes them all.
    QString refusedRulesText() const;
    // Where each line of customGlobsText that holds a refused rule begins (its first character
    // that is not a blank), in the text's order.
    QList<int> refusedRuleLineStarts() const;
    QString saveBlockedReason() const;
    // The tab that holds what keeps Save off (the first in tab order); none while Save may run
    // or a save or a delete runs.
    std::optional<PlanEditorTab> blockingTab() const;
    QVariantList tabMarks() const;
    bool isSaving() const { return m_isSaving; }
    bool isConfirmingDeletePlan() const { return m_isConfirmingDeletePlan; }
    void setConfirmingDeletePlan(bool confirming);
    // How many snapshots of the destination no plan marked, once counted; none while that is
    // counted, when it could not be, or before the schedule and policy tab was shown. The count
    // starts there, once per destination of the draft while the editor shows it.
    std::optional<qint64> snapshotsOutsidePlans(const QUuid &locationID) const;
    QString sheetError() const { return m_sheetError; }
    QString nestedRepositoryWarning() const;

    PlanEditorSourcesTabState *sources() const { return m_sources; }
    PlanEditorDestinationsTabState *destinations() const { return m_destinations; }
    PlanEditorExclusionsTabState *exclusions() const { return m_exclusions; }
    PlanEditorPolicyTabState *policy() const { return m_policy; }

    // The close button, Cancel and Escape: the draft is dropped.
    Q_INVOKABLE void close();
    // Saves the draft; the sheet closes when the view model saved it and stays open otherwise.
    Q_INVOKABLE void save();
    // "Delete Plan" in the footer: asks for confirmation.
    Q_INVOKABLE void requestDelete();
    // "Delete Plan" in the confirmation. The sheet closes once the plan is gone; when the view
    // model refused or failed (the plan is still there), it stays open with the edits and shows
    // why, since the main window's message would lie behind the sheet.
    Q_INVOKABLE void confirmDelete();
    // "+ Add Location": hands a copy of the draft, on the destinations tab, to the add-location
    // sheet.
    void openAddLocation();

signals:
    void changed();
    // The draft changed (every tab redraws from it).
    void draftChanged();
    // The inputs changed (language, locations, their statuses).
    void inputsChanged();
    // A destination's snapshots outside plans were counted.
    void snapshotsOutsidePlansChanged();

private:
    AsyncTask<> runSave();
    AsyncTask<> runDelete(QUuid planID);
    // Starts counting the snapshots outside plans of each destination not counted yet, while the
    // schedule and policy tab shows.
    void countSnapshotsOutsidePlans();
    AsyncTask<> countSnapshotsOutsidePlans(QUuid locationID, quint64 generation, std::stop_token cancel);
    // Forgets the counts (another draft): a count under way lands nowhere.
    void forgetSnapshotsOutsidePlans();
    void setSaving(bool saving);

    Inputs m_inputs;
    Actions m_actions;
    PlanDraft m_draft;
    bool m_isSaving = false;
    bool m_isDeleting = false;
    bool m_isConfirmingDeletePlan = false;
    // Per destination, the count of its snapshots outside plans (none: it could not be counted);
    // the destinations being counted.
    QHash<QUuid, std::optional<qint64>> m_outsideCounts;
    QSet<QUuid> m_countingOutside;
    quint64 m_outsideGeneration = 0;
    std::stop_source m_outsideCount;
    QString m_sheetError;
    PathProbeCache *m_pathProbes = nullptr;
    PlanEditorSourcesTabState *m_sources = nullptr;
    PlanEditorDestinationsTabState *m_destinations = nullptr;
    PlanEditorExclusionsTabState *m_exclusions = nullptr;
    PlanEditorPolicyTabState *m_policy = nullptr;
};

} // namespace halvet
