// A backup run: starting it, following its stream to the end, each of its events, and settling
// its outcome.
#include "BackupRunsModel.h"

#include "ActivityFeed.h"
#include "ErrorDescription.h"
#include "LockHolder.h"
#include "NavigationModel.h"
#include "OperationGate.h"
#include "ReportingWork.h"
#include "SettingsModel.h"
#include "SystemStatusModel.h"
#include "WorkerThreads.h"
#include "WorkspaceModel.h"

#include "Coordinator/CoordinatorService.h"
#include "Engine/ResticEngineError.h"
#include "Security/SecretRedactor.h"
#include "Services/ByteCountFormatter.h"
#include "Services/UserNotificationService.h"

#include <QPointer>
#include <algorithm>
#include <type_traits>

namespace halvet {

namespace {

constexpr int kSkippedFileLogLimit = 50;

template <typename>
constexpr bool kAlwaysFalse = false;

bool isNetworkLocation(const RepositoryProfile &location)
{
    return location.backend.kind() != RepositoryBackend::Kind::local;
}

DestinationProgressStatus::State initialRowState(const LocationConnectionStatus &status)
{
    switch (status.kind()) {
    case LocationConnectionStatus::Kind::unmounted:
        return DestinationProgressStatus::State::unmounted();
    case LocationConnectionStatus::Kind::credentialsIncomplete:
        return DestinationProgressStatus::State::credentialsIncomplete();
    case LocationConnectionStatus::Kind::connected:
    case LocationConnectionStatus::Kind::connectionError:
    case LocationConnectionStatus::Kind::repositoryLocked:
    case LocationConnectionStatus::Kind::serverNotAnswering:
        break;
    }
    return DestinationProgressStatus::State::queued();
}

// Whether a destination's failure text is the engine's repository-lock error: its description
// around the repository's address and restic's message.
bool describesRepositoryLock(const QString &message)
{
    static const QStringList parts = ResticEngineError::repositoryLocked(QStringLiteral("\x01"), QStringLiteral("\x01"))
                                         .description()
                                         .split(QChar(1));
    return parts.size() == 3 && message.startsWith(parts[0]) && message.contains(parts[1])
        && message.endsWith(parts[2]);
}

} // namespace

BackupRunsModel::BackupRunsModel(const WorkbenchContext &context, SettingsModel &settings, ActivityFeed &activity,
                                 WorkspaceModel &workspace, OperationGate &gate, SystemStatusModel &system,
                                 UserNotificationService &notifications, const NavigationModel &navigation,
                                 QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_activity(activity)
    , m_workspace(workspace)
    , m_gate(gate)
    , m_system(system)
    , m_notifications(notifications)
    , m_navigation(navigation)
{
    // Whether a run goes on, and where, is the gate's: its signals are this part's too.
    connect(&m_gate, &OperationGate::runningChanged, this, [this](OperationGate::Operation operation) {
        if (operation != OperationGate::Operation::backup)
            return;
        emit isBackingUpChanged();
        emit changed();
    });
    connect(&m_gate, &OperationGate::repositoryChanged, this, [this](OperationGate::Operation operation) {
        if (operation != OperationGate::Operation::backup)
            return;
        emit activeBackupRepositoryIDChanged();
        emit changed();
    });
    connect(&m_settings, &SettingsModel::appLanguageChanged, this, &Self::relocalizeWarnings);
}

bool BackupRunsModel::isBackingUp() const
{
    return m_gate.isRunning(OperationGate::Operation::backup);
}

std::optional<QUuid> BackupRunsModel::activeBackupRepositoryID() const
{
    return m_gate.runningOn(OperationGate::Operation::backup);
}

QList<QUuid> BackupRunsModel::activeDestinationIDs(const BackupPlan &plan)
{
    QList<QUuid> active;
    for (const QUuid &id : plan.destinationIDs) {
        if (!plan.pausedDestinationIDs.contains(id))
            active.append(id);
    }
    return active;
}

BackupStart BackupRunsModel::startBackup(const std::optional<QUuid> &planID, bool ignoreEnvironmentGuards)
{
    OperationGate &gate = m_gate;
    ActivityFeed &activity = m_activity;
    const WorkspaceModel &workspace = m_workspace;
    if (gate.isMaintenanceRunning()) {
        // Only the user learns why; automatic work just tries again later.
        if (ignoreEnvironmentGuards) {
            activity.showError(
                QStringLiteral("正在执行完整性校验或快照清理，请稍候完成后再启动备份。"),
                QStringLiteral("An integrity check or retention prune is currently running. Wait for it to finish "
                               "before starting a backup."));
        }
        return BackupStart::refused();
    }
    if (gate.isRunning(OperationGate::Operation::backup))
        return BackupStart::refused();

    // Only an absent id means the primary plan; a plan that no longer exists starts nothing.
    const std::optional<BackupPlan> resolved = planID ? workspace.planWithID(*planID) : m_navigation.primaryPlan();
    if (!resolved)
        return BackupStart::refused();
    const BackupPlan plan = *resolved;
    const QList<QUuid> destinations = activeDestinationIDs(plan);

    if (!ignoreEnvironmentGuards) {
        m_system.refreshSystemSnapshot();
        bool requiresNetwork = false;
        for (const RepositoryProfile &location : workspace.workspaceState().repositories) {
            if (destinations.contains(location.id) && workspace.isReachableDestination(location)
                && isNetworkLocation(location))
                requiresNetwork = true;
        }
        const GuardDecision decision
            = GuardDecision::forPlan(plan.guards, m_system.systemSnapshot(), requiresNetwork);
        if (decision.kind != GuardDecision::Kind::allow) {
            emit runDeferred(plan.id, decision);
            return BackupStart::deferred(decision);
        }
    }

    activity.clearErrorMessage();
    activity.noteMissingCredentials(std::nullopt);
    emit runStarting(plan.id);
    setLastBackupError(plan.id, std::nullopt);
    setLastBackupWarning(plan.id, std::nullopt);
    setSkippedRetentions(plan.id, std::nullopt);
    activity.clearRepositoryLock();
    setLastBackupSummary(std::nullopt);
    gate.begin(OperationGate::Operation::backup, std::nullopt, plan.destinationIDs);
    setActiveBackupPlanID(plan.id);
    setBackupPercentDone(0);
    setBackupFilesDone(0);
    setBackupTotalFiles(0);
    setBackupCurrentFile(QString());
    setSkippedFileLogCountInCurrentRun(0);

    QList<DestinationProgressStatus> rows;
    for (const QUuid &destinationID : destinations) {
        const std::optional<RepositoryProfile> location = workspace.locationWithID(destinationID);
        if (!location)
            continue;
        DestinationProgressStatus row;
        row.id = location->id;
        row.name = location->name;
        row.preset = location->backend.preset();
        row.state = initialRowState(workspace.connectionStatus(*location));
        rows.append(row);
    }
    setDestinationStatuses(rows);

    activity.appendLog(ActivityLogEntry::Level::info,
                       QStringLiteral("开始执行备份计划「") + plan.name + QStringLiteral("」…"),
                       QStringLiteral("Starting backup plan '") + plan.name + QStringLiteral("'…"));

    setBackupGeneration(m_backupGeneration + 1);
    const TaskHandlePtr task = TaskHandle::make();
    setActiveBackupTask(task);
    runBackupTask(task, plan, m_backupGeneration).detach();
    return BackupStart::started();
}

void BackupRunsModel::cancelActiveBackup()
{
    if (!m_activeBackupTask)
        return;
    m_activeBackupTask->cancel();
    setActiveBackupTask(nullptr);
}

AsyncTask<> BackupRunsModel::runBackupTask(TaskHandlePtr task, BackupPlan plan, int generation)
{
    const QUuid planID = plan.id;
    // The destination that failed last: a run that fails with one destination's error fails
    // with the error of this one. Written by the worker, read here once it has returned.
    const auto failedDestination = std::make_shared<std::optional<QUuid>>();
    // The stream is read on a worker thread; every event is handled here, in stream order,
    // before the run's ending (posted after the last event).
    const auto readStream = [coordinator = m_context.coordinator, planID, failedDestination,
                             guard = QPointer<Self>(this)](std::stop_token stopToken) {
        EventStream<BackupProgressEvent> stream = coordinator->runBackup(planID);
        while (std::optional<BackupProgressEvent> event = stream.next(stopToken)) {
            if (const auto *failed = event->as<BackupProgressEvent::DestinationFailed>())
                *failedDestination = failed->repositoryID;
            WorkerThreads::post(guard, [planID, event = std::move(*event)](Self &runs) {
                runs.handleBackupEvent(event, planID);
            });
        }
    };
    const std::exception_ptr failure
        = (co_await runCatching(*m_context.workers, this, task->token(), readStream)).failure;

    const SettingsModel &settings = m_settings;
    // The stream's own ending decides: a cancel that came after it had ended changes nothing.
    const bool cancelled = failure && ResticEngineError::isCancellation(failure);
    if (cancelled) {
        m_activity.appendLog(ActivityLogEntry::Level::warning,
                             QStringLiteral("已安全取消本次备份，现有快照不受影响。"),
                             QStringLiteral("Backup cancelled safely; existing snapshots intact."));
    } else if (!failure) {
        emit runSucceeded(planID);
        setBackupPercentDone(1);
        if (settings.notifyOnSuccess() && m_lastBackupSummary) {
            m_notifications.notifyBackupSucceeded(plan.name, m_lastBackupSummary->totalFilesProcessed,
                                                  m_lastBackupSummary->dataAdded, settings.appLanguage());
        }
    } else {
        emit runFailed(planID);
    }

    // Every ending, a cancelled one too, may have recorded destinations that were done.
    co_await m_workspace.reloadWorkspace();
    co_await m_system.refreshCacheSize();

    if (failure && !cancelled) {
        const QString description = describeError(failure);
        if (m_workspace.planWithID(planID))
            setLastBackupError(planID, SecretRedactor::redactPatterns(description, {}));
        m_activity.reportError(failure, *failedDestination);
        if (settings.notifyOnFailure()) {
            m_notifications.notifyFailure(
                settings.text(QStringLiteral("Halvet 备份异常"), QStringLiteral("Halvet Backup Error")), description);
        }
    }
    settleBackupRun(generation);
}

void BackupRunsModel::setDestinationStatuses(const QList<DestinationProgressStatus> &value)
{
    // A location whose row leaves the list (for another run's rows) is no longer waited for.
    for (const DestinationProgressStatus &row : std::as_const(m_destinationStatuses)) {
        if (std::none_of(value.cbegin(), value.cend(), [&row](const DestinationProgressStatus &next) { return next.id == row.id; }))
            m_workspace.noteServerNotAnswering(row.id, std::nullopt);
    }
    for (const DestinationProgressStatus &row : value) {
        m_workspace.noteServerNotAnswering(
            row.id, row.notice.kind == DestinationProgressStatus::Notice::Kind::serverRetrying
                        ? std::optional(row.notice.detail)
                        : std::nullopt);
    }
    PartFields::assign(*this, m_destinationStatuses, value, &Self::destinationStatusesChanged);
}

void BackupRunsModel::settleBackupRun(int generation)
{
    // A newer run owns the state.
    if (generation != m_backupGeneration)
        return;
    // Nothing is waited for once the run has ended, a cancelled one too.
    QList<DestinationProgressStatus> rows = m_destinationStatuses;
    for (DestinationProgressStatus &row : rows)
        row.notice = {};
    setDestinationStatuses(rows);
    m_gate.end(OperationGate::Operation::backup);
    setActiveBackupPlanID(std::nullopt);
    setActiveBackupTask(nullptr);
}

void BackupRunsModel::handleBackupEvent(const BackupProgressEvent &event, const QUuid &planID)
{
    using Level = ActivityLogEntry::Level;
    using Event = BackupProgressEvent;
    using State = DestinationProgressStatus::State;
    ActivityFeed &activity = m_activity;
    WorkspaceModel &workspace = m_workspace;

    using Notice = DestinationProgressStatus::Notice;
    // Changes the row of a location, when the run has one. A row that leaves the state it waited
    // in has nothing more to wait for.
    const auto updateRow = [this](const QUuid &locationID, const std::optional<State> &state,
                                  std::optional<double> percent) {
        QList<DestinationProgressStatus> rows = m_destinationStatuses;
        for (DestinationProgressStatus &row : rows) {
            if (row.id != locationID)
                continue;
            if (state && *state != row.state) {
                row.state = *state;
                row.notice = {};
            }
            if (percent)
                row.percentDone = *percent;
            setDestinationStatuses(rows);
            return;
        }
    };
    // The notice of the destination being written; none when no row is being written.
    const auto activeNotice = [this]() -> std::optional<Notice> {
        const std::optional<QUuid> destination = activeBackupRepositoryID();
        for (const DestinationProgressStatus &row : m_destinationStatuses) {
            if (destination && row.id == *destination)
                return row.notice;
        }
        return std::nullopt;
    };
    // Sets the notice of the destination being written; a notice that begins or changes goes to
    // the activity log.
    const auto setActiveNotice = [&](const Notice &notice) {
        const std::optional<QUuid> destination = activeBackupRepositoryID();
        const std::optional<Notice> current = activeNotice();
        if (!destination || !current || *current == notice)
            return;
        QList<DestinationProgressStatus> rows = m_destinationStatuses;
        for (DestinationProgressStatus &row : rows) {
            if (row.id == *destination)
                row.notice = notice;
        }
        setDestinationStatuses(rows);
        if (notice.kind != Notice::Kind::none) {
            activity.appendLog(Level::warning, DestinationProgressStatus::noticeText(notice, AppLanguage::zhHans),
                               DestinationProgressStatus::noticeText(notice, AppLanguage::en));
        }
    };

    std::visit(
        [&](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Event::Status>) {
                const BackupStatusEvent &status = payload.event;
                setBackupPercentDone(status.percentDone);
                if (status.filesDone)
                    setBackupFilesDone(*status.filesDone);
                if (status.totalFiles)
                    setBackupTotalFiles(*status.totalFiles);
                if (status.currentFiles && !status.currentFiles->isEmpty())
                    setBackupCurrentFile(status.currentFiles->constFirst());
                if (const std::optional<QUuid> destination = activeBackupRepositoryID())
                    updateRow(*destination, std::nullopt, status.percentDone);
                // restic reports its progress (or, for a short run, only its summary) once it holds
                // the lock.
                if (const std::optional<Notice> notice = activeNotice(); notice && notice->kind == Notice::Kind::lockWaiting)
                    setActiveNotice({});
            } else if constexpr (std::is_same_v<T, Event::Summary>) {
                const BackupSummaryEvent &summary = payload.event;
                setLastBackupSummary(summary);
                if (const std::optional<Notice> notice = activeNotice(); notice && notice->kind == Notice::Kind::lockWaiting)
                    setActiveNotice({});
                setBackupPercentDone(1);
                setBackupFilesDone(summary.totalFilesProcessed);
                setBackupTotalFiles(summary.totalFilesProcessed);
                const QString shortID = summary.snapshotID ? summary.snapshotID->left(8) : QStringLiteral("n/a");
                const QString files = QString::number(summary.totalFilesProcessed);
                activity.appendLog(Level::success,
                                   QStringLiteral("已生成快照 ") + shortID + QStringLiteral("：共处理 ") + files
                                       + QStringLiteral(" 个文件，新增上传 ")
                                       + ByteCountFormatter::fileStyle(summary.dataAdded, AppLanguage::zhHans),
                                   QStringLiteral("Snapshot ") + shortID + QStringLiteral(": ") + files
                                       + QStringLiteral(" files, +")
                                       + ByteCountFormatter::fileStyle(summary.dataAdded, AppLanguage::en));
            } else if constexpr (std::is_same_v<T, Event::VerboseStatus>) {
                activity.appendLog(Level::info,
                                   QStringLiteral("[") + payload.event.action + QStringLiteral("] ")
                                       + payload.event.item);
            } else if constexpr (std::is_same_v<T, Event::Error>) {
                const int count = m_skippedFileLogCountInCurrentRun + 1;
                setSkippedFileLogCountInCurrentRun(count);
                if (count <= kSkippedFileLogLimit) {
                    const ResticStreamErrorEvent &error = payload.event;
                    const auto either = [](const std::optional<QString> &known, const QString &unknown) {
                        return known ? *known : unknown;
                    };
                    const std::optional<QString> detail
                        = error.error && error.error->message ? error.error->message : std::nullopt;
                    activity.appendLog(Level::warning,
                                       QStringLiteral("已跳过 ") + either(error.item, QStringLiteral("未知文件"))
                                           + QStringLiteral("：") + either(detail, QStringLiteral("无法读取")),
                                       QStringLiteral("Skipped ") + either(error.item, QStringLiteral("item"))
                                           + QStringLiteral(": ") + either(detail, QStringLiteral("unreadable")));
                } else if (count == kSkippedFileLogLimit + 1) {
                    activity.appendLog(
                        Level::warning, QStringLiteral("本次备份跳过文件过多，后续跳过条目已折叠（主流程继续）。"),
                        QStringLiteral("Additional skipped unreadable file entries omitted in this run."));
                }
            } else if constexpr (std::is_same_v<T, Event::CompletedWithWarnings>) {
                const QString en = SecretRedactor::redactPatterns(payload.message, {});
                if (payload.skippedCount == 0 && payload.missingSources.isEmpty()) {
                    m_backupWarningForms.remove(planID);
                    setLastBackupWarning(planID, en);
                    activity.appendLog(Level::warning, en);
                    return;
                }
                // The engine's text is the English form; the Chinese one says the same: the
                // unreadable items, then the sources that do not exist.
                QString zh;
                if (payload.skippedCount > 0) {
                    zh = QStringLiteral("已生成快照，但跳过了 ") + QString::number(payload.skippedCount)
                        + QStringLiteral(" 个无法读取的项目");
                    if (!payload.firstSkippedItems.isEmpty()) {
                        zh += QStringLiteral("（") + payload.firstSkippedItems.join(QStringLiteral("、"));
                        if (payload.skippedCount > payload.firstSkippedItems.size())
                            zh += QStringLiteral(" 等");
                        zh += QStringLiteral("）");
                    }
                    zh += QStringLiteral("。");
                }
                if (!payload.missingSources.isEmpty()) {
                    zh += (zh.isEmpty() ? QStringLiteral("已生成快照，但以下源路径不存在，未被备份：")
                                        : QStringLiteral("以下源路径不存在，未被备份："))
                        + payload.missingSources.join(QStringLiteral("、"));
                }
                zh = SecretRedactor::redactPatterns(zh, {});
                m_backupWarningForms.insert(planID, std::pair(zh, en));
                setLastBackupWarning(planID, m_settings.text(zh, en));
                activity.appendLog(Level::warning, zh, en);
            } else if constexpr (std::is_same_v<T, Event::DestinationStarted>) {
                m_gate.moveTo(OperationGate::Operation::backup, payload.repositoryID);
                setBackupPercentDone(0);
                updateRow(payload.repositoryID, State::uploading(), 0.0);
            } else if constexpr (std::is_same_v<T, Event::DestinationCompleted>) {
                workspace.noteConnectionError(payload.repositoryID, std::nullopt);
                if (activity.lockedRepositoryID() == payload.repositoryID)
                    activity.clearRepositoryLock();
                updateRow(payload.repositoryID, State::done(), 1.0);
            } else if constexpr (std::is_same_v<T, Event::DestinationSkippedUnmounted>) {
                updateRow(payload.repositoryID, State::unmounted(), std::nullopt);
                activity.appendLog(
                    Level::warning,
                    QStringLiteral("「") + payload.name + QStringLiteral("」磁盘未连接，已跳过本次同步。"),
                    QStringLiteral("'") + payload.name + QStringLiteral("' disk not connected; skipped."));
            } else if constexpr (std::is_same_v<T, Event::DestinationFailed>) {
                if (payload.credentialsIncomplete) {
                    workspace.markSecretsIncomplete(payload.repositoryID);
                    activity.noteMissingCredentials(payload.repositoryID);
                    updateRow(payload.repositoryID, State::credentialsIncomplete(), std::nullopt);
                    activity.appendLog(
                        Level::warning,
                        QStringLiteral("「") + payload.name
                            + QStringLiteral("」尚未补填完整访问密钥（如 Secret Access Key），已跳过本次同步。"),
                        QStringLiteral("'") + payload.name
                            + QStringLiteral("' is missing complete credentials (e.g. Secret Access Key); skipped."));
                    return;
                }
                const QString message = SecretRedactor::redactPatterns(payload.message, {});
                if (describesRepositoryLock(payload.message)) {
                    workspace.noteRepositoryLocked(payload.repositoryID, message);
                    activity.markRepositoryLocked(payload.repositoryID);
                } else {
                    workspace.noteConnectionError(payload.repositoryID, message);
                }
                updateRow(payload.repositoryID, State::failed(message), std::nullopt);
                activity.appendLog(Level::error,
                                   QStringLiteral("「") + payload.name + QStringLiteral("」同步失败：") + message,
                                   QStringLiteral("'") + payload.name + QStringLiteral("' sync failed: ") + message);
            } else if constexpr (std::is_same_v<T, Event::RetentionStarted>) {
                updateRow(payload.repositoryID, State::pruning(), std::nullopt);
            } else if constexpr (std::is_same_v<T, Event::RetentionSkipped>) {
                updateRow(payload.repositoryID, State::done(), std::nullopt);
                const QString reason = SecretRedactor::redactPatterns(payload.message, {});
                const bool locked = describesRepositoryLock(payload.message);
                // The backup stands and the location answers; only the lock keeps the retention out.
                if (locked)
                    workspace.noteRepositoryLocked(payload.repositoryID, reason);
                QList<SkippedRetention> skipped = m_skippedRetentionsByPlanID.value(planID);
                skipped.append(SkippedRetention{payload.repositoryID, payload.name, reason, locked});
                if (workspace.planWithID(planID))
                    setSkippedRetentions(planID, skipped);
                activity.appendLog(
                    Level::warning,
                    QStringLiteral("「") + payload.name + QStringLiteral("」本次未执行自动轮转：") + reason,
                    QStringLiteral("Auto-prune of '") + payload.name + QStringLiteral("' skipped: ") + reason);
            } else if constexpr (std::is_same_v<T, Event::RetentionPruned>) {
                updateRow(payload.repositoryID, State::done(), std::nullopt);
                // The counts are the plan's snapshots in the location, not the location's.
                const QString kept = QString::number(payload.keptCount);
                const QString removed = QString::number(payload.removedCount);
                activity.appendLog(
                    Level::info,
                    QStringLiteral("已按策略自动轮转「") + payload.planName + QStringLiteral("」在「") + payload.name
                        + QStringLiteral("」上的快照：保留 ") + kept + QStringLiteral(" 份，回收 ") + removed
                        + QStringLiteral(" 份过期快照。"),
                    QStringLiteral("Auto-pruned '") + payload.planName + QStringLiteral("' on '") + payload.name
                        + QStringLiteral("': kept ") + kept + QStringLiteral(" of its snapshots, removed ") + removed
                        + QStringLiteral("."));
                // Why the older snapshots stay, said once for the plan in the location.
                if (payload.unmarkedLeftCount > 0 && m_settings.noteUnmarkedLeftTold(planID, payload.repositoryID)) {
                    const QString count = QString::number(payload.unmarkedLeftCount);
                    activity.appendLog(
                        Level::info,
                        QStringLiteral("「") + payload.planName + QStringLiteral("」在「") + payload.name
                            + QStringLiteral("」上：在各计划标记自己的快照之前生成的 ") + count
                            + QStringLiteral(" 份同一文件夹快照原样保留，不予轮转，因为它们可能属于其他计划：「")
                            + payload.sharingPlanNames.join(QStringLiteral("」、「"))
                            + QStringLiteral("」也将这些文件夹备份到此位置。"),
                        QStringLiteral("'") + payload.planName + QStringLiteral("' on '") + payload.name
                            + QStringLiteral("': ")
                            + englishCount(payload.unmarkedLeftCount, QStringLiteral("snapshot"),
                                           QStringLiteral("snapshots"))
                            + QStringLiteral(" of its folders made before each plan marked its own are kept as they "
                                             "are, as they may be another plan's: these folders are also backed up "
                                             "to this location by '")
                            + payload.sharingPlanNames.join(QStringLiteral("', '")) + QStringLiteral("'."));
                }
            } else if constexpr (std::is_same_v<T, Event::BackendRetrying>) {
                setActiveNotice({Notice::Kind::serverRetrying, SecretRedactor::redactPatterns(payload.reason, {})});
            } else if constexpr (std::is_same_v<T, Event::BackendResumed>) {
                if (const std::optional<Notice> notice = activeNotice();
                    notice && notice->kind == Notice::Kind::serverRetrying) {
                    setActiveNotice({});
                    activity.appendLog(Level::info, QStringLiteral("服务器已恢复响应，继续上传。"),
                                       QStringLiteral("The server answers again; uploading resumes."));
                }
            } else if constexpr (std::is_same_v<T, Event::LockWaiting>) {
                // After its backup a destination waits for the lock for its retention.
                const bool pruning = std::any_of(
                    m_destinationStatuses.cbegin(), m_destinationStatuses.cend(), [&](const DestinationProgressStatus &row) {
                        return row.id == activeBackupRepositoryID() && row.state.kind == State::Kind::pruning;
                    });
                setActiveNotice({pruning ? Notice::Kind::retentionLockWaiting : Notice::Kind::lockWaiting,
                                 SecretRedactor::redactPatterns(payload.message, {})});
            } else if constexpr (std::is_same_v<T, Event::StaleLockRemoved>) {
                const QString message = SecretRedactor::redactPatterns(payload.message, {});
                activity.appendLog(Level::info, LockHolder::staleRemovedText(message, AppLanguage::zhHans),
                                   LockHolder::staleRemovedText(message, AppLanguage::en));
            } else if constexpr (std::is_same_v<T, Event::Unknown>) {
                // nothing to show
            } else {
                static_assert(kAlwaysFalse<T>, "every case of a backup event is handled");
            }
        },
        event.value);
}

void BackupRunsModel::dismissBackupWarning(const QUuid &planID)
{
    setLastBackupWarning(planID, std::nullopt);
}

void BackupRunsModel::dismissSkippedRetentions(const QUuid &planID)
{
    setSkippedRetentions(planID, std::nullopt);
}

void BackupRunsModel::forgetRetentionsSkippedForLockAt(const QUuid &locationID)
{
    QHash<QUuid, QList<SkippedRetention>> kept;
    for (auto plan = m_skippedRetentionsByPlanID.cbegin(); plan != m_skippedRetentionsByPlanID.cend(); ++plan) {
        QList<SkippedRetention> skipped = plan.value();
        skipped.removeIf([&](const SkippedRetention &retention) {
            return retention.repositoryLocked && retention.locationID == locationID;
        });
        if (!skipped.isEmpty())
            kept.insert(plan.key(), skipped);
    }
    setSkippedRetentionsByPlanID(kept);
}

void BackupRunsModel::forgetPlan(const QUuid &planID)
{
    setLastBackupError(planID, std::nullopt);
    setLastBackupWarning(planID, std::nullopt);
    setSkippedRetentions(planID, std::nullopt);
}

void BackupRunsModel::forgetRemovedPlans(const PersistedWorkspaceState &state)
{
    const QSet<QUuid> planIDs = WorkspaceModel::planIDsOf(state);
    setLastBackupErrorByPlanID(PartFields::onlyKeys(m_lastBackupErrorByPlanID, planIDs));
    setLastBackupWarningByPlanID(PartFields::onlyKeys(m_lastBackupWarningByPlanID, planIDs));
    setSkippedRetentionsByPlanID(PartFields::onlyKeys(m_skippedRetentionsByPlanID, planIDs));
}

void BackupRunsModel::clearErrorsOfPlans(const QSet<QUuid> &planIDs)
{
    QHash<QUuid, QString> errors = m_lastBackupErrorByPlanID;
    for (const QUuid &planID : planIDs)
        errors.remove(planID);
    setLastBackupErrorByPlanID(errors);
}

void BackupRunsModel::relocalizeWarnings()
{
    setLastBackupWarningByPlanID(ActivityFeed::relocalizedEntries(m_lastBackupWarningByPlanID, m_backupWarningForms,
                                                                  m_settings.appLanguage()));
}

} // namespace halvet
