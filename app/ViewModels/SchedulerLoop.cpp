#include "SchedulerLoop.h"
#include "BackupRunsModel.h"

#include "ActivityFeed.h"

#include "Platform/BootTimeTimer.h"
#include "Platform/Clock.h"
#include "Services/PlanScheduler.h"

namespace halvet {

namespace {

// The entries whose key is one of the keys.
template <typename V>
QHash<QUuid, V> onlyKeysOf(const QHash<QUuid, V> &map, const QSet<QUuid> &keys)
{
    QHash<QUuid, V> kept;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (keys.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

constexpr qint64 kMorningFallbackSeconds = 28800;
constexpr int kQuickPauseMinutes = 1440;

} // namespace

SchedulerLoop::SchedulerLoop(const WorkbenchContext &context, BackupRunsModel *backups, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_backups(backups)
    , m_scheduler(std::make_shared<PlanScheduler>(std::nullopt, m_context.clock))
{
}

SchedulerLoop::~SchedulerLoop()
{
    if (m_schedulerTimerTask)
        m_schedulerTimerTask->cancel();
}

void SchedulerLoop::stop()
{
    if (m_schedulerTimerTask) {
        m_schedulerTimerTask->cancel();
        setSchedulerTimerTask(nullptr);
    }
    if (m_schedulerTimer)
        m_schedulerTimer->stop();
}

bool SchedulerLoop::isPaused() const
{
    return m_schedulerPausedUntil && *m_schedulerPausedUntil > m_context.clock->now();
}

void SchedulerLoop::forgetRemovedRecords(const QSet<QUuid> &planIDs, const QSet<QUuid> &locationIDs)
{
    setRuntimeDeferralByPlanID(onlyKeysOf(m_runtimeDeferralByPlanID, planIDs));
    m_lastScheduledBackupFailureByPlanID = onlyKeysOf(m_lastScheduledBackupFailureByPlanID, planIDs);
    m_lastAutoCheckAttemptByRepoID = onlyKeysOf(m_lastAutoCheckAttemptByRepoID, locationIDs);
}

void SchedulerLoop::setPauseDuration(std::optional<int> minutes)
{
    if (!minutes) {
        setSchedulerPausedUntil(std::nullopt);
        m_scheduler->setPausedUntil(std::nullopt);
        m_context.activity->appendLog(ActivityLogEntry::Level::info, QStringLiteral("已恢复自动备份调度。"),
                                      QStringLiteral("Scheduled backups resumed."));
        return;
    }
    const QDateTime end = m_context.clock->now().addSecs(qint64(*minutes) * 60);
    setSchedulerPausedUntil(end);
    m_scheduler->setPausedUntil(end);
    const QString count = QString::number(*minutes);
    m_context.activity->appendLog(ActivityLogEntry::Level::warning,
                                  QStringLiteral("已暂停自动调度 ") + count + QStringLiteral(" 分钟。"),
                                  QStringLiteral("Scheduled backups paused for ") + count + QStringLiteral(" minutes."));
}

void SchedulerLoop::pauseUntilMorning8AM()
{
    // 08:00 on the local calendar, today or (once that has passed) the next day; a calendar day
    // later stays 08:00 also across a change of daylight-saving time.
    const QDateTime current = m_context.clock->now();
    const QTimeZone zone = m_context.clock->timeZone();
    const QDate today = current.toTimeZone(zone).date();
    QDateTime end(today, QTime(8, 0), zone);
    if (!end.isValid()) {
        end = current.addSecs(kMorningFallbackSeconds);
    } else if (end <= current) {
        const QDateTime tomorrow(today.addDays(1), QTime(8, 0), zone);
        end = tomorrow.isValid() ? tomorrow : current.addSecs(kMorningFallbackSeconds);
    }
    setSchedulerPausedUntil(end);
    m_scheduler->setPausedUntil(end);
    m_context.activity->appendLog(ActivityLogEntry::Level::warning, QStringLiteral("已暂停自动调度至明早 08:00。"),
                                  QStringLiteral("Scheduled backups paused until 08:00."));
}

void SchedulerLoop::toggleQuickPauseFromSettings()
{
    if (isPaused())
        setPauseDuration(std::nullopt);
    else
        setPauseDuration(kQuickPauseMinutes);
}

} // namespace halvet
