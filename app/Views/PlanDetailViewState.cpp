/*
 * Holds the plan page's inputs and tells each part of the page when something it draws from has
 * changed. setInputs replaces the inputs as a whole, compares old with new and emits one signal
 * per affected part; the parts then read back through the accessors here. A timer also wakes the
 * header, whose inputs can stay equal while time passes.
 */
#include "PlanDetailViewState.h"

#include "PathProbeCache.h"
#include "Services/RelativeDateFormatter.h"

#include <QDir>

namespace halvet {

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
    // Every 30 seconds, in milliseconds. Only the header signal is sent, so the other parts are
    // not redrawn by the clock.
    m_clockTick.setInterval(30 * 1000);
    connect(&m_clockTick, &QTimer::timeout, this, &PlanDetailViewState::headerInputsChanged);
    m_clockTick.start();
}

PlanDetailViewState::~PlanDetailViewState() = default;

void PlanDetailViewState::setInputs(Inputs inputs)
{
    // The new inputs are in place before the first signal, so listeners read current values. The
    // callbacks among the inputs are not compared; statusRevision has to change when
    // connectionStatus would answer differently. A new log entry alone emits just
    // activityLogInputsChanged, while a new language reaches every part but sends no planChanged.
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
    if (language || plan || locations)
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

QString PlanDetailViewState::text(const char *zh, const char *en) const
{
    return localized(m_inputs.language, QString::fromUtf8(zh), QString::fromUtf8(en));
}

std::optional<RepositoryProfile> PlanDetailViewState::location(const QUuid &id) const
{
    for (const RepositoryProfile &location : m_inputs.repositories) {
        if (location.id == id)
            return location;
    }
    // An id that matches no listed location gives no value, which callers must handle.
    return std::nullopt;
}

LocationConnectionStatus PlanDetailViewState::connectionStatus(const RepositoryProfile &location) const
{
    // Without a status callback a location counts as connected.
    return m_inputs.connectionStatus ? m_inputs.connectionStatus(location) : LocationConnectionStatus::connected();
}

bool PlanDetailViewState::isRunningThisPlan() const
{
    // The plan is tested before its id is read. A run of another plan gives false.
    return m_inputs.isBackingUp && m_inputs.plan && m_inputs.activeBackupPlanID == m_inputs.plan->id;
}

} // namespace halvet
