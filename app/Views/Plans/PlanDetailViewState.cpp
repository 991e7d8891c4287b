#include "PlanDetailViewState.h"

#include "Services/RelativeDateFormatter.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/BackupWorkbenchViewModel.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/PlanOperations.h"
#include "ViewModels/SnapshotBrowserModel.h"
#include "Views/Components/PathProbeCache.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/SchedulerLoop.h"

#include <QDir>
#include <QPointer>

namespace halvet {

namespace {

AsyncTask<bool> unlocked(bool value)
{
    co_return value;
}

} // namespace

PlanDetailViewState::PlanDetailViewState(QObject *parent)
    : QObject(parent)
    , m_pathProbes(new PathProbeCache(this))
{
    m_inputs.homeDirectory = QDir::homePath();
    m_header = new PlanDetailHeaderState(this);
    m_banners = new PlanDetailBannersState(this);
    m_progress = new PlanDetailProgressCardState(this);
    m_flow = new PlanDetailFlowState(this);
    m_policy = new PlanDetailPolicyStripState(this);
    m_activityLog = new PlanDetailActivityLogState(this);
    m_clockTick.setInterval(30 * 1000);
    connect(&m_clockTick, &QTimer::timeout, this, &PlanDetailViewState::headerInputsChanged);
    m_clockTick.start();
}

PlanDetailViewState::~PlanDetailViewState() = default;

void PlanDetailViewState::attach(BackupWorkbenchViewModel *viewModel, const QUuid &planID)
{
    m_pathProbes->refreshOnChangesOf(viewModel);
    using Model = BackupWorkbenchViewModel;
    const QPointer<Model> model(viewModel);
    const auto readInputs = [this, model, planID] {
        if (!model)
            return;
        Inputs inputs = m_inputs;
        inputs.statusRevision = m_statusRevision;
        inputs.language = model->settings().appLanguage();
        inputs.plan.reset();
        for (const BackupPlan &plan : model->workspace().workspaceState().plans) {
            if (plan.id == planID)
                inputs.plan = plan;
        }
        inputs.repositories = model->workspace().workspaceState().repositories;
        inputs.connectionStatus = [model](const RepositoryProfile &location) {
            return model ? model->workspace().connectionStatus(location) : LocationConnectionStatus::connected();
        };
        inputs.schedulerPausedUntil = model->scheduler().schedulerPausedUntil();
        inputs.isBackingUp = model->backups().isBackingUp();
        inputs.activeBackupPlanID = model->backups().activeBackupPlanID();
        inputs.backupPercentDone = model->backups().backupPercentDone();
        inputs.backupFilesDone = model->backups().backupFilesDone();
        inputs.backupTotalFiles = model->backups().backupTotalFiles();
        inputs.backupCurrentFile = model->backups().backupCurrentFile();
        inputs.destinationStatuses = model->backups().destinationStatuses();
        const auto deferral = model->scheduler().runtimeDeferralByPlanID().constFind(planID);
        inputs.deferral = deferral == model->scheduler().runtimeDeferralByPlanID().constEnd() ? std::nullopt
                                                                                  : std::optional(*deferral);
        inputs.hasFullDiskAccess = model->systemStatus().systemSnapshot().hasFullDiskAccess;
        inputs.fullDiskAccessBannerDismissed = model->settings().dismissedFDABannerPlanIDs().contains(planID);
        inputs.activeErrorMessage = model->activity().activeErrorMessage();
        inputs.isRepositoryLockedError = model->activity().isRepositoryLockedError();
        inputs.lockedRepositoryID = model->activity().lockedRepositoryID();
        inputs.missingCredentialsErrorRepoID = model->activity().missingCredentialsErrorRepoID();
        const auto warning = model->backups().lastBackupWarningByPlanID().constFind(planID);
        inputs.lastBackupWarning = warning == model->backups().lastBackupWarningByPlanID().constEnd() ? std::nullopt
                                                                                           : std::optional(*warning);
        inputs.activityLog = model->activity().activityLog();
        inputs.formatRelativeDate = [model](const QDateTime &date) {
            return model ? model->settings().formatRelativeDate(date) : QString();
        };
        setInputs(std::move(inputs));
    };
    // Statuses are read again only when something they depend on changed.
    const auto statusesChanged = [this, readInputs] {
        ++m_statusRevision;
        readInputs();
    };
    connect(&viewModel->systemStatus(), &SystemStatusModel::mountRefreshGenerationChanged, this, statusesChanged);
    connect(&viewModel->settings(), &SettingsModel::appLanguageChanged, this, statusesChanged);
    for (auto signal : {&WorkspaceModel::workspaceStateChanged, &WorkspaceModel::credentialCompletenessByRepoIDChanged,
                        &WorkspaceModel::runtimeConnectionErrorByRepoIDChanged})
        connect(&viewModel->workspace(), signal, this, statusesChanged);
    // A status line of a running backup moves several of these at once, several times a second:
    // they are read once, after the burst.
    const auto progressChanged = [this, readInputs] {
        if (std::exchange(m_progressReadPending, true))
            return;
        QTimer::singleShot(0, this, [this, readInputs] {
            m_progressReadPending = false;
            readInputs();
        });
    };
    for (auto signal : {&BackupRunsModel::backupPercentDoneChanged, &BackupRunsModel::backupFilesDoneChanged,
                        &BackupRunsModel::backupTotalFilesChanged, &BackupRunsModel::backupCurrentFileChanged,
                        &BackupRunsModel::destinationStatusesChanged})
        connect(&viewModel->backups(), signal, this, progressChanged);
    for (auto signal : {&BackupRunsModel::isBackingUpChanged, &BackupRunsModel::activeBackupPlanIDChanged,
                        &BackupRunsModel::lastBackupWarningByPlanIDChanged})
        connect(&viewModel->backups(), signal, this, readInputs);
    for (auto signal : {&SchedulerLoop::schedulerPausedUntilChanged, &SchedulerLoop::runtimeDeferralByPlanIDChanged})
        connect(&viewModel->scheduler(), signal, this, readInputs);
    connect(&viewModel->systemStatus(), &SystemStatusModel::systemSnapshotChanged, this, readInputs);
    connect(&viewModel->settings(), &SettingsModel::dismissedFDABannerPlanIDsChanged, this, readInputs);
    for (auto signal : {&ActivityFeed::activeErrorMessageChanged, &ActivityFeed::isRepositoryLockedErrorChanged,
                        &ActivityFeed::lockedRepositoryIDChanged, &ActivityFeed::missingCredentialsErrorRepoIDChanged})
        connect(&viewModel->activity(), signal, this, readInputs);
    connect(&viewModel->activity(), &ActivityFeed::activityLogChanged, this, readInputs);
    readInputs();

    const auto currentPlan = [model, planID]() -> std::optional<BackupPlan> {
        if (model) {
            for (const BackupPlan &plan : model->workspace().workspaceState().plans) {
                if (plan.id == planID)
                    return plan;
            }
        }
        return std::nullopt;
    };
    Actions actions;
    actions.togglePlanEnabled = [model, currentPlan] {
        if (const std::optional<BackupPlan> plan = currentPlan())
            model->plans().togglePlanEnabled(*plan);
    };
    actions.openEditPlanEditor = [model, currentPlan](PlanEditorTab tab) {
        if (const std::optional<BackupPlan> plan = currentPlan())
            model->plans().openEditPlanEditor(*plan, tab);
    };
    actions.startBackup = [model, planID] { return model && model->backups().startBackup(planID, true); };
    actions.cancelActiveBackup = [model] {
        if (model)
            model->backups().cancelActiveBackup();
    };
    actions.dismissFullDiskAccessBanner = [model, planID] {
        if (model)
            model->settings().dismissFDABanner(planID);
    };
    actions.openSheet = [model](const ActiveSheet &sheet) {
        if (model)
            model->navigation().showSheet(sheet);
    };
    actions.unlockRepository = [model](QUuid id) {
        return model ? model->locations().unlockRepository(id) : unlocked(false);
    };
    actions.dismissError = [model] {
        if (model)
            model->activity().dismissError();
    };
    actions.dismissWarning = [model, planID] {
        if (model)
            model->backups().dismissBackupWarning(planID);
    };
    actions.selectLocation = [model](const QUuid &id) {
        if (model)
            model->navigation().selectSidebar(SidebarSelection::location(id));
    };
    actions.openRestoreBrowser = [model](const QUuid &id) {
        if (model)
            model->browser().openRestoreBrowser(id);
    };
    setActions(std::move(actions));
}

void PlanDetailViewState::setInputs(Inputs inputs)
{
    const Inputs old = std::exchange(m_inputs, std::move(inputs));
    const Inputs &now = m_inputs;
    const bool language = old.language != now.language;
    const bool plan = old.plan != now.plan;
    const bool run = old.isBackingUp != now.isBackingUp || old.activeBackupPlanID != now.activeBackupPlanID;
    const bool locations = old.repositories != now.repositories || old.statusRevision != now.statusRevision;

    if (plan)
        emit planChanged();
    if (language || plan || run || old.schedulerPausedUntil != now.schedulerPausedUntil)
        emit headerInputsChanged();
    if (language || plan || run || locations || old.deferral != now.deferral
        || old.hasFullDiskAccess != now.hasFullDiskAccess
        || old.fullDiskAccessBannerDismissed != now.fullDiskAccessBannerDismissed
        || old.homeDirectory != now.homeDirectory || old.activeErrorMessage != now.activeErrorMessage
        || old.isRepositoryLockedError != now.isRepositoryLockedError || old.lockedRepositoryID != now.lockedRepositoryID
        || old.missingCredentialsErrorRepoID != now.missingCredentialsErrorRepoID
        || old.lastBackupWarning != now.lastBackupWarning)
        emit bannerInputsChanged();
    if (language || run || old.backupPercentDone != now.backupPercentDone
        || old.backupFilesDone != now.backupFilesDone || old.backupTotalFiles != now.backupTotalFiles
        || old.backupCurrentFile != now.backupCurrentFile || old.destinationStatuses != now.destinationStatuses)
        emit progressInputsChanged();
    // The cards show a destination's server that does not answer, not the run's progress.
    const auto notices = [](const Inputs &inputs) {
        QList<std::pair<QUuid, DestinationProgressStatus::Notice>> list;
        for (const DestinationProgressStatus &row : inputs.destinationStatuses)
            list.append({row.id, row.notice});
        return list;
    };
    if (language || plan || locations || notices(old) != notices(now))
        emit flowInputsChanged();
    if (language || plan)
        emit policyInputsChanged();
    if (language || old.activityLog != now.activityLog)
        emit activityLogInputsChanged();
}

const BackupPlan &PlanDetailViewState::plan() const
{
    return m_inputs.plan ? *m_inputs.plan : m_noPlan;
}

QDateTime PlanDetailViewState::now() const
{
    return m_inputs.now ? m_inputs.now() : QDateTime::currentDateTimeUtc();
}

std::optional<RepositoryProfile> PlanDetailViewState::location(const QUuid &id) const
{
    for (const RepositoryProfile &location : m_inputs.repositories) {
        if (location.id == id)
            return location;
    }
    return std::nullopt;
}

LocationConnectionStatus PlanDetailViewState::connectionStatus(const RepositoryProfile &location) const
{
    return m_inputs.connectionStatus ? m_inputs.connectionStatus(location) : LocationConnectionStatus::connected();
}

bool PlanDetailViewState::isRunningThisPlan() const
{
    return m_inputs.isBackingUp && m_inputs.plan && m_inputs.activeBackupPlanID == m_inputs.plan->id;
}

} // namespace halvet
