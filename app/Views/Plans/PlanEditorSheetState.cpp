/*
 * Keeps the plan editor's draft beside a snapshot of the inputs it is judged against, and derives
 * from the two the texts, warnings and the permission to save or delete. Through attach, the view
 * models feed the inputs and are wrapped as actions; edits pass through editDraft, which notifies
 * the tab states. Counting, saving and deleting run as detached coroutines that check whether the
 * sheet still exists after each wait. Inputs must be set before setDraft, which drops destinations
 * they do not contain.
 */
#include "PlanEditorSheetState.h"

#include "Engine/NestedRepositoryFolders.h"

#include "Views/Components/PathProbeCache.h"
#include "Views/Components/ScreenParts.h"
#include "PlanEditorDestinationsTabState.h"
#include "PlanEditorExclusionsTabState.h"
#include "PlanEditorPolicyTabState.h"
#include "PlanEditorSourcesTabState.h"

#include "ViewModels/ActivityFeed.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/PlanOperations.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/SystemStatusModel.h"
#include "ViewModels/WorkspaceModel.h"
#include "ViewModels/ErrorDescription.h"

#include "Security/SecretRedactor.h"

#include "Engine/DefaultFileFilter.h"
#include "Coordinator/BackupRunOptions.h"

#include <QPointer>
#include <QRegularExpression>

namespace halvet {

namespace {

// This and the two coroutines below answer for view models that are gone, so that an action can
// return the same task type either way.
AsyncTask<bool> answered(bool value)
{
    co_return value;
}

AsyncTask<> done()
{
    co_return;
}

// No value and no failure: the count stays unknown, and the retention note leaves the location
// out.
AsyncTask<WorkOutcome<qint64>> notCounted()
{
    co_return WorkOutcome<qint64>{std::nullopt, {}};
}

} // namespace

PlanEditorSheetState::PlanEditorSheetState(QObject *parent)
    : QObject(parent)
    , m_pathProbes(new PathProbeCache(this))
{
    m_sources = new PlanEditorSourcesTabState(this);
    m_destinations = new PlanEditorDestinationsTabState(this);
    m_exclusions = new PlanEditorExclusionsTabState(this);
    m_policy = new PlanEditorPolicyTabState(this);
    // Where links lead moves the repositories the warning names.
    connect(m_pathProbes, &PathProbeCache::updated, this, &PlanEditorSheetState::changed);
}

// Asks running counts to stop. One that finishes later all the same finds its QPointer null and
// writes nothing.
PlanEditorSheetState::~PlanEditorSheetState()
{
    m_outsideCount.request_stop();
}

PlanEditorSheetState::Parts PlanEditorSheetState::Parts::from(const ScreenParts &screen)
{
    return {screen.settings, screen.workspace, screen.systemStatus, screen.backups,
            screen.activity, screen.plans,     screen.navigation,   screen.services.followMountTable};
}

// Parts refers to the view models, so the copies captured below do not keep them alive. That is
// why the lambdas test alive before they touch a part.
void PlanEditorSheetState::attach(Parts parts)
{
    m_pathProbes->refreshOnChangesOf(parts.navigation, parts.followMountTable);
    // The parts end together with the view model: one stands for them all.
    const QPointer<WorkspaceModel> alive(&parts.workspace);
    // Rebuilds the whole set of inputs on any signal rather than patching one field, so the fields
    // are read at the same moment.
    const auto readInputs = [this, parts, alive] {
        if (!alive)
            return;
        Inputs inputs;
        inputs.language = parts.settings.appLanguage();
        inputs.repositories = parts.workspace.workspaceState().repositories;
        inputs.plans = parts.workspace.workspaceState().plans;
        // This function is stored and asked later, perhaps after the view models have gone, so it
        // needs its own test of alive.
        inputs.connectionStatus = [parts, alive](const RepositoryProfile &location) {
            return alive ? parts.workspace.connectionStatus(location) : LocationConnectionStatus::connected();
        };
        // The ID is left at its default while no backup runs, so that canDelete does not hold back
        // a plan whose run is over.
        if (parts.backups.isBackingUp())
            inputs.runningBackupPlanID = parts.backups.activeBackupPlanID();
        setInputs(std::move(inputs));
    };
    for (auto signal : {&BackupRunsModel::isBackingUpChanged, &BackupRunsModel::activeBackupPlanIDChanged})
        connect(&parts.backups, signal, this, readInputs);
    connect(&parts.settings, &SettingsModel::appLanguageChanged, this, readInputs);
    // No input is read from the system status itself. The new inputs make listeners ask
    // connectionStatus again after a drive comes or goes.
    connect(&parts.systemStatus, &SystemStatusModel::drivesChanged, this, readInputs);
    for (auto signal : {&WorkspaceModel::workspaceStateChanged, &WorkspaceModel::credentialCompletenessByRepoIDChanged,
                        &WorkspaceModel::runtimeConnectionErrorByRepoIDChanged})
        connect(&parts.workspace, signal, this, readInputs);
    // The signals report later changes only, so the first values are read by hand.
    readInputs();

    Actions actions;
    actions.savePlanDraft = [parts, alive](PlanDraft draft) {
        return alive ? parts.plans.savePlanDraft(std::move(draft)) : answered(false);
    };
    actions.deletePlan = [parts, alive](QUuid id) { return alive ? parts.plans.deletePlan(id) : done(); };
    actions.snapshotsOutsidePlans = [parts, alive](QUuid id, std::stop_token cancel) {
        return alive ? parts.plans.snapshotsOutsidePlans(id, std::move(cancel)) : notCounted();
    };
    actions.planExists = [parts, alive](const QUuid &id) {
        if (!alive)
            return false;
        // Looks at the workspace's current plans rather than at m_inputs, as runDelete asks right
        // after the deletion.
        const QList<BackupPlan> &plans = parts.workspace.workspaceState().plans;
        return std::any_of(plans.cbegin(), plans.cend(), [&](const BackupPlan &plan) { return plan.id == id; });
    };
    actions.takeErrorMessage = [parts, alive]() -> std::optional<QString> {
        if (!alive)
            return std::nullopt;
        // Takes the message out of the feed: it is copied first and then dismissed, so that the
        // sheet can show it instead.
        const std::optional<QString> message = parts.activity.activeErrorMessage();
        parts.activity.dismissError();
        return message;
    };
    actions.openAddLocation = [parts, alive](const PlanDraft &draft) {
        if (alive)
            parts.navigation.showSheet(ActiveSheet::addLocation(draft));
    };
    actions.dismiss = [parts, alive] {
        if (alive)
            parts.navigation.closeSheet();
    };
    setActions(std::move(actions));
}

// Counts obtained through the previous actions are forgotten, including those still under way, and
// the count starts again through the new ones.
void PlanEditorSheetState::setActions(Actions actions)
{
    m_actions = std::move(actions);
    forgetSnapshotsOutsidePlans();
    countSnapshotsOutsidePlans();
}

// Leaves the draft alone: a destination whose location has just been removed stays in it until
// runSave filters it out.
void PlanEditorSheetState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    emit inputsChanged();
    emit changed();
}

// Starts editing another draft. With no repositories in the inputs, knownDestinations would drop
// every destination, hence the need for setInputs first.
void PlanEditorSheetState::setDraft(PlanDraft draft)
{
    draft.destinationIDs = knownDestinations(draft.destinationIDs);
    m_draft = std::move(draft);
    m_isSaving = false;
    m_isDeleting = false;
    setConfirmingDeletePlan(false);
    m_sources->reset();
    m_exclusions->reset();
    // Must come before draftChanged: listeners such as the retention note read the counts at once
    // and would show those of the previous draft.
    forgetSnapshotsOutsidePlans();
    emit draftChanged();
    emit changed();
    countSnapshotsOutsidePlans();
}

// The way the setters change the draft. The edit works on a copy, and an edit that changes nothing
// emits nothing, so a control that writes back the value it has just read sets off no further
// round of signals. The count comes last because an edit may have opened the policy tab or added a
// destination.
void PlanEditorSheetState::editDraft(const std::function<void(PlanDraft &)> &edit)
{
    PlanDraft edited = m_draft;
    edit(edited);
    if (edited == m_draft)
        return;
    m_draft = std::move(edited);
    emit draftChanged();
    emit changed();
    countSnapshotsOutsidePlans();
}

// Keeps the given order: for A, B, C with B no longer in the workspace, the result is A, C.
QList<QUuid> PlanEditorSheetState::knownDestinations(const QList<QUuid> &ids) const
{
    QList<QUuid> known;
    for (const QUuid &id : ids) {
        const bool stored = std::any_of(m_inputs.repositories.cbegin(), m_inputs.repositories.cend(),
                                        [&](const RepositoryProfile &location) { return location.id == id; });
        if (stored)
            known.append(id);
    }
    return known;
}

// A draft without an existing plan ID matches no plan. Nor does one whose plan has left the inputs
// meanwhile.
std::optional<BackupPlan> PlanEditorSheetState::storedPlan() const
{
    for (const BackupPlan &plan : m_inputs.plans) {
        if (m_draft.existingPlanID == plan.id)
            return plan;
    }
    return std::nullopt;
}

QString PlanEditorSheetState::title() const
{
    return isDeletePresent() ? text("编辑备份计划", "Edit Backup Plan") : text("新建备份计划", "New Backup Plan");
}

QString PlanEditorSheetState::namePlaceholder() const
{
    return text("代码工程与个人配置", "Code & Developer Configs");
}

QString PlanEditorSheetState::autoScheduleText() const
{
    return text("启用自动调度", "Auto Schedule");
}

QStringList PlanEditorSheetState::tabTitles() const
{
    QStringList titles;
    for (const PlanEditorTab &tab : PlanEditorTab::allCases()) {
        QString title = tab.title(m_inputs.language);
        // Every entry counts, blank ones included.
        if (tab == PlanEditorTab::sources)
            title += QStringLiteral(" (%1)").arg(m_draft.sources.size());
        else if (tab == PlanEditorTab::destinations)
            title += QStringLiteral(" (%1)").arg(m_draft.destinationIDs.size());
        titles.append(title);
    }
    return titles;
}

QString PlanEditorSheetState::deleteText() const
{
    return text("删除计划", "Delete Plan");
}

QString PlanEditorSheetState::cancelText() const
{
    return text("取消", "Cancel");
}

QString PlanEditorSheetState::saveText() const
{
    return text("保存计划", "Save Plan");
}

QString PlanEditorSheetState::deleteAlertTitle() const
{
    return text("确认删除备份计划「", "Delete Backup Plan '") + unbrokenName(m_draft.name) + text("」？", "'?");
}

QString PlanEditorSheetState::deleteAlertMessage() const
{
    // A plan's retention thins only the snapshots that plan marked: no other plan's retention
    // reaches this one's, nor any that no plan marked, so nothing that exists goes.
    QString message = text("此操作仅删除备份计划配置与定时调度，不会删除任何存储位置或已备份的历史快照。",
                           "This deletes only the backup plan schedule and settings. Storage locations and existing "
                           "snapshots remain untouched.");
    // Only the plan's own retention thins its snapshots: once it is gone, nothing does.
    const std::optional<BackupPlan> stored = storedPlan();
    // Reads the stored plan's preset, not the draft's: a preset picked but not saved has not
    // governed the plan's snapshots.
    if (stored && stored->retentionPreset != RetentionPreset::keepAll) {
        const QString preset = displayName(stored->retentionPreset, m_inputs.language);
        message += text(QStringLiteral("此后不再按「") + preset
                            + QStringLiteral("」轮转它的快照：它们将一直保留，直到在存储位置页面用「手动清理快照…」清理。"),
                        QStringLiteral(" Its snapshots are no longer thinned by '") + preset
                            + QStringLiteral("': they stay until Prune Snapshots… on a location's page removes them."));
    }
    return message;
}

QString PlanEditorSheetState::deleteAlertConfirmText() const
{
    return text("确认删除计划", "Delete Plan");
}

int PlanEditorSheetState::activeTabIndex() const
{
    return int(m_draft.activeTab.value());
}

// Goes through editDraft because the tab is part of the draft; opening the policy tab this way
// also starts the snapshot counts.
void PlanEditorSheetState::setActiveTabIndex(int index)
{
    const QList<PlanEditorTab> tabs = PlanEditorTab::allCases();
    if (index < 0 || index >= tabs.size())
        return;
    editDraft([&](PlanDraft &draft) { draft.activeTab = tabs.at(index); });
}

QString PlanEditorSheetState::activeTabID() const
{
    return m_draft.activeTab.id();
}

void PlanEditorSheetState::setName(const QString &name)
{
    editDraft([&](PlanDraft &draft) { draft.name = name; });
}

void PlanEditorSheetState::setPlanEnabled(bool enabled)
{
    editDraft([&](PlanDraft &draft) { draft.isEnabled = enabled; });
}

// Only the plan being backed up is held back; a run of another plan does not prevent deletion.
bool PlanEditorSheetState::canDelete() const
{
    return isDeletePresent() && !m_isSaving && !m_isDeleting && m_inputs.runningBackupPlanID != m_draft.existingPlanID;
}

QString PlanEditorSheetState::nestedRepositoryWarning() const
{
    // Every local location of the workspace, whether the plan backs up to it or not: the run
    // leaves each repository inside a source out, through links too.
    const QStringList sources = m_draft.cleanedSources();
    const NestedRepositoryFolders::Resolver resolve = m_pathProbes->realPathProbe();
    QStringList lines;
    for (const RepositoryProfile &location : m_inputs.repositories) {
        // The path is null for a location that is not a local folder, and such a location gives no
        // warning.
        const QString *path = location.backend.localPath();
        const std::optional<QString> source =
            path ? NestedRepositoryFolders::containingSource(*path, sources, resolve) : std::nullopt;
        // Both values go into one arg call, which fills the places in a single pass. With chained
        // calls, a location name containing "%2" would be taken for a place to fill.
        if (source)
            lines.append(localized(m_inputs.language,
                                   QStringLiteral("「%1」的仓库文件夹位于备份来源「%2」之内：备份时将跳过该文件夹。")
                                       .arg(location.name, *source),
                                   QStringLiteral("The repository folder of '%1' lies inside the source '%2': the "
                                                  "backups leave that folder out.")
                                       .arg(location.name, *source)));
    }
    return lines.join(QLatin1Char('\n'));
}

// The rules come last, so the plan for checking them is built only when the cheaper tests pass.
// blockingTab tests the same conditions to explain a refusal, so a condition added here belongs
// there too.
bool PlanEditorSheetState::canSave() const
{
    return !m_isSaving && !m_isDeleting && !m_draft.cleanedSources().isEmpty() && !m_draft.destinationIDs.isEmpty()
        && refusedRules().isEmpty();
}

// Fills a throwaway plan from the draft and has BackupRunOptions check it, so the editor and the
// run judge by the same code. A new plan gets a null ID.
QList<RefusedRule> PlanEditorSheetState::refusedRules() const
{
    // What the run would hand restic for the draft, where the path cache has read the links.
    BackupPlan plan(m_draft.existingPlanID.value_or(QUuid()), m_draft.name, QUuid());
    plan.sourcePaths = m_draft.cleanedSources();
    plan.useDeveloperExcludes = m_draft.devCaches;
    plan.customExcludes = m_draft.customExcludes();
    // The tags are taken from the stored plan, if there is one, as they are not set from the draft
    // here.
    if (const std::optional<BackupPlan> stored = storedPlan())
        plan.tags = stored->tags;
    const SourceWalkNames::RealPath realPath = m_pathProbes->realPathProbe();
    const QStringList sources = BackupRunOptions::sourcesOf(plan, m_pathProbes->sourceProbe(), realPath);
    return BackupRunOptions::refusedRules(plan, sources, RepositoryProfile::localFolders(m_inputs.repositories), realPath);
}

QString PlanEditorSheetState::refusedRulesText() const
{
    const QList<RefusedRule> refused = refusedRules();
    if (refused.isEmpty())
        return {};
    QString line = refused.constFirst().description(m_inputs.language);
    // Spells out the first refused rule and counts the rest: with three refused, the text ends in
    // "(2 more marked above)".
    if (refused.size() > 1)
        line += text("（另有 %1 条，已在上方标出）", " (%1 more marked above)").arg(refused.size() - 1);
    return line;
}

// Gives the offset of the first visible character of each refused line in the custom rules text.
// With "ok", a line break at 2 and then "  bad" refused, the line starts at 3, two spaces are
// skipped, and the result is 5.
QList<int> PlanEditorSheetState::refusedRuleLineStarts() const
{
    QStringList refused;
    for (const RefusedRule &rule : refusedRules())
        refused.append(rule.rule);
    if (refused.isEmpty())
        return {};
    const QString &rules = m_draft.customGlobsText;
    QList<int> starts;
    qsizetype lineStart = 0;
    const auto markLine = [&](qsizetype lineEnd) {
        const QString line = rules.mid(lineStart, lineEnd - lineStart);
        // Lines are matched by their trimmed text, so a refused rule written on two lines is
        // marked on both.
        if (!refused.contains(line.trimmed()))
            return;
        qsizetype first = lineStart;
        while (first < lineEnd && rules.at(first).isSpace())
            ++first;
        starts.append(int(first));
    };
    // Uses PlanDraft's own pattern for line breaks, so that lines are cut here by the draft's
    // definition of one.
    QRegularExpressionMatchIterator breaks = PlanDraft::ruleLineBreaks().globalMatch(rules);
    while (breaks.hasNext()) {
        const QRegularExpressionMatch lineBreak = breaks.next();
        // markLine reads lineStart by reference, so the line must be marked before lineStart moves
        // past the break.
        markLine(lineBreak.capturedStart());
        lineStart = lineBreak.capturedEnd();
    }
    // The last line has no break after it, so the loop has not marked it.
    markLine(rules.size());
    return starts;
}

// Names the first tab that keeps the draft from being saved, in the order sources, destinations,
// rules. While a save or deletion runs there is none, although canSave is false: the user has
// nothing to correct.
std::optional<PlanEditorTab> PlanEditorSheetState::blockingTab() const
{
    if (m_isSaving || m_isDeleting)
        return std::nullopt;
    if (m_draft.cleanedSources().isEmpty())
        return PlanEditorTab::sources;
    if (m_draft.destinationIDs.isEmpty())
        return PlanEditorTab::destinations;
    if (!refusedRules().isEmpty())
        return PlanEditorTab::excludes;
    return std::nullopt;
}

QString PlanEditorSheetState::saveBlockedReason() const
{
    const std::optional<PlanEditorTab> tab = blockingTab();
    if (!tab)
        return {};
    const QString tabTitle = tab->title(m_inputs.language);
    if (*tab == PlanEditorTab::sources)
        return text("请先在「%1」中添加要备份的文件夹", "Add a folder to back up under '%1' first").arg(tabTitle);
    if (*tab == PlanEditorTab::destinations)
        return text("请先在「%1」中选择存储位置", "Choose a storage location under '%1' first").arg(tabTitle);
    return text("请先修正「%1」中的无效规则", "Correct the invalid rule under '%1' first").arg(tabTitle);
}

QVariantList PlanEditorSheetState::tabMarks() const
{
    const std::optional<PlanEditorTab> blocking = blockingTab();
    QVariantList marks;
    // An empty optional equals no tab, so nothing is marked when nothing blocks; otherwise just
    // the blocking tab is.
    for (const PlanEditorTab &tab : PlanEditorTab::allCases())
        marks.append(blocking == tab);
    return marks;
}

void PlanEditorSheetState::setConfirmingDeletePlan(bool confirming)
{
    if (m_isConfirmingDeletePlan == confirming)
        return;
    m_isConfirmingDeletePlan = confirming;
    emit changed();
}

// An empty result means either not counted yet or could not be counted; callers cannot tell the
// two apart.
std::optional<qint64> PlanEditorSheetState::snapshotsOutsidePlans(const QUuid &locationID) const
{
    return m_outsideCounts.value(locationID, std::nullopt);
}

// A stop source cannot be used again once stopped, so a new one replaces it for the next counts.
// Raising the generation also discards answers from tasks that finish despite the request.
void PlanEditorSheetState::forgetSnapshotsOutsidePlans()
{
    m_outsideCount.request_stop();
    m_outsideCount = std::stop_source();
    m_outsideCounts.clear();
    m_countingOutside.clear();
    ++m_outsideGeneration;
}

// Starts counts only while the policy tab is open, and once per location until they are forgotten.
// A failed count is stored as an empty value, so it is not tried again on the next edit.
void PlanEditorSheetState::countSnapshotsOutsidePlans()
{
    if (m_draft.activeTab != PlanEditorTab::policy || !m_actions.snapshotsOutsidePlans)
        return;
    for (const QUuid &locationID : std::as_const(m_draft.destinationIDs)) {
        if (m_outsideCounts.contains(locationID) || m_countingOutside.contains(locationID))
            continue;
        // Noted before the task starts: should it finish at once, its own removal of the ID must
        // come after this.
        m_countingOutside.insert(locationID);
        countSnapshotsOutsidePlans(locationID, m_outsideGeneration, m_outsideCount.get_token()).detach();
    }
}

// The arguments are taken by value because the coroutine outlives the loop that started it, and a
// reference to the ID could dangle after the first wait.
AsyncTask<> PlanEditorSheetState::countSnapshotsOutsidePlans(QUuid locationID, quint64 generation, std::stop_token cancel)
{
    const QPointer<PlanEditorSheetState> self(this);
    WorkOutcome<qint64> outcome;
    try {
        outcome = co_await m_actions.snapshotsOutsidePlans(locationID, std::move(cancel));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    // The sheet may have closed, or the counts may have been forgotten, during the wait. A count
    // begun in generation 4 is dropped once setDraft has raised it to 5. The null test must come
    // first.
    if (!self || generation != self->m_outsideGeneration)
        co_return;
    self->m_countingOutside.remove(locationID);
    self->m_outsideCounts.insert(locationID, outcome.value);
    emit self->snapshotsOutsidePlansChanged();
}

void PlanEditorSheetState::close()
{
    if (m_actions.dismiss)
        m_actions.dismiss();
}

void PlanEditorSheetState::save()
{
    if (canSave())
        runSave().detach();
}

void PlanEditorSheetState::requestDelete()
{
    if (canDelete())
        setConfirmingDeletePlan(true);
}

void PlanEditorSheetState::confirmDelete()
{
    // The alert closes whatever follows. canDelete is then asked again, as a backup of this plan
    // may have started while the alert was open.
    setConfirmingDeletePlan(false);
    if (canDelete())
        runDelete(*m_draft.existingPlanID).detach();
}

void PlanEditorSheetState::openAddLocation()
{
    // Only the copy handed over is set to the destinations tab; the sheet's own draft keeps the
    // tab it shows.
    PlanDraft handedOver = m_draft;
    handedOver.activeTab = PlanEditorTab::destinations;
    if (m_actions.openAddLocation)
        m_actions.openAddLocation(handedOver);
}

void PlanEditorSheetState::setSaving(bool saving)
{
    if (m_isSaving == saving)
        return;
    m_isSaving = saving;
    emit changed();
}

AsyncTask<> PlanEditorSheetState::runSave()
{
    const QPointer<PlanEditorSheetState> self(this);
    m_sheetError.clear();
    // Set before the first wait, so canSave is already false and a second call to save starts
    // nothing.
    setSaving(true);
    // Locations removed while the sheet was open no longer count.
    PlanDraft draft = m_draft;
    draft.destinationIDs = knownDestinations(draft.destinationIDs);
    bool saved = false;
    // With no known destination left, no save is attempted. The draft's list is then emptied at
    // the end, which lets blockingTab point to the destinations tab.
    const bool attempted = !draft.destinationIDs.isEmpty() && m_actions.savePlanDraft;
    if (attempted) {
        try {
            saved = co_await m_actions.savePlanDraft(draft);
        } catch (...) {
            saved = false;
        }
    }
    if (!self)
        co_return;
    // The sheet stays open over a failed save: its message shows here, not behind the sheet.
    if (attempted && !saved && m_actions.takeErrorMessage)
        m_sheetError = m_actions.takeErrorMessage().value_or(QString());
    // Emits changed, so the error message has to be in place before it.
    setSaving(false);
    if (saved)
        close();
    else if (draft.destinationIDs.isEmpty())
        editDraft([](PlanDraft &edited) { edited.destinationIDs.clear(); });
}

// Marks the sheet as deleting before the first wait, which makes both canSave and canDelete false
// until the deletion has ended.
AsyncTask<> PlanEditorSheetState::runDelete(QUuid planID)
{
    const QPointer<PlanEditorSheetState> self(this);
    m_isDeleting = true;
    m_sheetError.clear();
    emit changed();
    if (m_actions.deletePlan) {
        try {
            co_await m_actions.deletePlan(planID);
        } catch (...) {
        }
    }
    // A sheet closed meanwhile leaves the message in the main window.
    if (!self)
        co_return;
    m_isDeleting = false;
    // The task returns no result and exceptions are swallowed, so success is judged by whether the
    // workspace still holds the plan. Without a planExists action the sheet stays open.
    const bool gone = m_actions.planExists && !m_actions.planExists(planID);
    if (!gone && m_actions.takeErrorMessage)
        m_sheetError = m_actions.takeErrorMessage().value_or(QString());
    // One signal reports both the end of the deletion and any message, before the sheet may close.
    emit changed();
    if (gone)
        close();
}

} // namespace halvet
