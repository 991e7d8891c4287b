// A backup run's events: one handler per event of its stream, and the destination rows they
// change.
#include "BackupRunsModel.h"

#include "ActivityFeed.h"
#include "ErrorDescription.h"
#include "LockHolderTexts.h"
#include "OperationGate.h"
#include "SettingsModel.h"
#include "WorkspaceModel.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Platform/Clock.h"
#include "Security/SecretRedactor.h"
#include "Services/ByteCountFormatter.h"

#include <algorithm>
#include <variant>

namespace halvet {

namespace {

using Level = ActivityLogEntry::Level;
using Notice = DestinationProgressStatus::Notice;
using State = DestinationProgressStatus::State;

constexpr int kSkippedFileLogLimit = 50;

} // namespace

void BackupRunsModel::handleBackupEvent(const BackupProgressEvent &event, const QUuid &planID)
{
    // The run tells of its destinations once it has read all their secrets: none waits for the
    // keyring any more.
    if (std::any_of(m_destinationStatuses.cbegin(), m_destinationStatuses.cend(),
                    [](const DestinationProgressStatus &row) { return row.state.kind == State::Kind::waitingForKeyring; })) {
        QList<DestinationProgressStatus> rows = m_destinationStatuses;
        for (DestinationProgressStatus &row : rows) {
            if (row.state.kind == State::Kind::waitingForKeyring)
                row.state = State::queued();
        }
        setDestinationStatuses(rows);
    }
    std::visit([&](const auto &payload) { handle(payload, planID); }, event.value);
}

void BackupRunsModel::handle(const Event::Status &payload, const QUuid &)
{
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
    // restic reports its progress (or, for a short run, only its summary) once it holds the lock.
    endLockWait();
    if (m_stallWatch.noteProgress(status.bytesDone, status.filesDone, m_context.clock->now()))
        endServerWait(Notice::Kind::serverSilent);
    noticeStall();
}

void BackupRunsModel::handle(const Event::Summary &payload, const QUuid &)
{
    const BackupSummaryEvent &summary = payload.event;
    setLastBackupSummary(summary);
    endLockWait();
    // The backup of the destination is done; what follows is not its progress.
    m_stallWatch.stop();
    endServerWait(Notice::Kind::serverSilent);
    setBackupPercentDone(1);
    setBackupFilesDone(summary.totalFilesProcessed);
    setBackupTotalFiles(summary.totalFilesProcessed);
    const QString shortID = summary.snapshotID ? summary.snapshotID->left(8) : QStringLiteral("n/a");
    const QString files = QString::number(summary.totalFilesProcessed);
    m_activity.appendLog(Level::success,
                         QStringLiteral("已生成快照 ") + shortID + QStringLiteral("：共处理 ") + files
                             + QStringLiteral(" 个文件，新增上传 ")
                             + ByteCountFormatter::fileStyle(summary.dataAdded, AppLanguage::zhHans),
                         QStringLiteral("Snapshot ") + shortID + QStringLiteral(": ") + files
                             + QStringLiteral(" files, +")
                             + ByteCountFormatter::fileStyle(summary.dataAdded, AppLanguage::en));
}

void BackupRunsModel::handle(const Event::VerboseStatus &payload, const QUuid &)
{
    m_activity.appendLog(Level::info, QStringLiteral("[") + payload.event.action + QStringLiteral("] ") + payload.event.item);
}

void BackupRunsModel::handle(const Event::Error &payload, const QUuid &)
{
    const int count = m_skippedFileLogCountInCurrentRun + 1;
    setSkippedFileLogCountInCurrentRun(count);
    if (count <= kSkippedFileLogLimit) {
        const ResticStreamErrorEvent &error = payload.event;
        const auto either = [](const std::optional<QString> &known, const QString &unknown) {
            return known ? *known : unknown;
        };
        const std::optional<QString> detail = error.error && error.error->message ? error.error->message : std::nullopt;
        m_activity.appendLog(Level::warning,
                             QStringLiteral("已跳过 ") + either(error.item, QStringLiteral("未知文件"))
                                 + QStringLiteral("：") + either(detail, QStringLiteral("无法读取")),
                             QStringLiteral("Skipped ") + either(error.item, QStringLiteral("item"))
                                 + QStringLiteral(": ") + either(detail, QStringLiteral("unreadable")));
    } else if (count == kSkippedFileLogLimit + 1) {
        m_activity.appendLog(Level::warning,
                             QStringLiteral("本次备份跳过文件过多，后续跳过条目已折叠（主流程继续）。"),
                             QStringLiteral("Additional skipped unreadable file entries omitted in this run."));
    }
}

void BackupRunsModel::handle(const Event::CompletedWithWarnings &payload, const QUuid &planID)
{
    const QString en = SecretRedactor::redactPatterns(payload.message, {});
    if (payload.skippedCount == 0 && payload.missingSources.isEmpty()) {
        m_backupWarningForms.remove(planID);
        setLastBackupWarning(planID, en);
        m_activity.appendLog(Level::warning, en);
        return;
    }
    // The engine's text is the English form; the Chinese one says the same: the unreadable
    // items, then the sources that do not exist.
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
    m_activity.appendLog(Level::warning, zh, en);
}

void BackupRunsModel::handle(const Event::DestinationStarted &payload, const QUuid &)
{
    m_gate.moveTo(OperationGate::Operation::backup, payload.repositoryID);
    setBackupPercentDone(0);
    updateRow(payload.repositoryID, State::uploading(), 0.0);
    m_stallWatch.start(m_context.clock->now());
}

void BackupRunsModel::handle(const Event::DestinationCompleted &payload, const QUuid &planID)
{
    m_workspace.noteConnectionError(payload.repositoryID, std::nullopt);
    m_workspace.noteBackupOutcome(payload.repositoryID, DestinationOutcome::succeeded(planID, QDateTime::currentDateTimeUtc()));
    if (m_activity.lockedRepositoryID() == payload.repositoryID)
        m_activity.clearRepositoryLock();
    updateRow(payload.repositoryID, State::done(), 1.0);
}

void BackupRunsModel::handle(const Event::DestinationSkippedUnmounted &payload, const QUuid &)
{
    updateRow(payload.repositoryID, State::unmounted(), std::nullopt);
    m_activity.appendLog(Level::warning,
                         QStringLiteral("「") + payload.name + QStringLiteral("」磁盘未连接，已跳过本次同步。"),
                         QStringLiteral("'") + payload.name + QStringLiteral("' disk not connected; skipped."));
}

void BackupRunsModel::handle(const Event::DestinationFailed &payload, const QUuid &planID)
{
    if (payload.credentialsIncomplete) {
        m_workspace.markSecretsIncomplete(payload.repositoryID);
        m_activity.noteMissingCredentials(payload.repositoryID);
        updateRow(payload.repositoryID, State::credentialsIncomplete(), std::nullopt);
        m_activity.appendLog(
            Level::warning,
            QStringLiteral("「") + payload.name
                + QStringLiteral("」尚未补填完整访问密钥（如 Secret Access Key），已跳过本次同步。"),
            QStringLiteral("'") + payload.name
                + QStringLiteral("' is missing complete credentials (e.g. Secret Access Key); skipped."));
        return;
    }
    if (payload.driveDisconnected) {
        // The drive's own status says it is gone; nothing about a connection failed.
        const QString zh = QStringLiteral("磁盘「") + payload.name + QStringLiteral("」在备份过程中被断开，未向其保存任何内容");
        const QString en = CoordinatorError::driveDisconnected(payload.repositoryID, payload.name).description();
        m_workspace.noteBackupOutcome(payload.repositoryID,
                                      DestinationOutcome::failed(planID, QDateTime::currentDateTimeUtc(), payload.failure, en));
        updateRow(payload.repositoryID, State::failed(m_settings.text(zh, en)), std::nullopt);
        m_activity.appendLog(Level::error, zh, en);
        return;
    }
    if (payload.stoppedBySignal != 0) {
        // restic was killed from outside: the location's connection is as it was.
        const QString zh = stoppedBySignalText(payload.stoppedBySignal, AppLanguage::zhHans);
        const QString en = stoppedBySignalText(payload.stoppedBySignal, AppLanguage::en);
        m_workspace.noteBackupOutcome(payload.repositoryID,
                                      DestinationOutcome::failed(planID, QDateTime::currentDateTimeUtc(), payload.failure,
                                                                 SecretRedactor::redactPatterns(payload.message, {})));
        updateRow(payload.repositoryID, State::failed(m_settings.text(zh, en)), std::nullopt);
        m_activity.appendLog(Level::error, QStringLiteral("「") + payload.name + QStringLiteral("」同步失败：") + zh,
                             QStringLiteral("'") + payload.name + QStringLiteral("' sync failed: ") + en);
        return;
    }
    const QString message = SecretRedactor::redactPatterns(payload.message, {});
    // The failure is kept with the plan and the location, as the coordinator kept it; the
    // location's other work says nothing more of it.
    m_workspace.noteBackupOutcome(payload.repositoryID,
                                  DestinationOutcome::failed(planID, QDateTime::currentDateTimeUtc(), payload.failure, message));
    if (payload.repositoryLocked)
        m_activity.markRepositoryLocked(payload.repositoryID);
    updateRow(payload.repositoryID, State::failed(message), std::nullopt);
    m_activity.appendLog(Level::error, QStringLiteral("「") + payload.name + QStringLiteral("」同步失败：") + message,
                         QStringLiteral("'") + payload.name + QStringLiteral("' sync failed: ") + message);
}

void BackupRunsModel::handle(const Event::RetentionStarted &payload, const QUuid &)
{
    updateRow(payload.repositoryID, State::pruning(), std::nullopt);
}

void BackupRunsModel::handle(const Event::RetentionSkipped &payload, const QUuid &planID)
{
    updateRow(payload.repositoryID, State::done(), std::nullopt);
    const QString message = SecretRedactor::redactPatterns(payload.message, {});
    // A lock is told in restic's own words: the screens add their one sentence about it.
    const bool locked = payload.lockMessage.has_value();
    const QString reason = locked ? SecretRedactor::redactPatterns(*payload.lockMessage, {}) : message;
    // The backup stands and the location answers; only the lock keeps the retention out.
    if (locked)
        m_workspace.noteRepositoryLocked(payload.repositoryID, reason);
    QList<SkippedRetention> skipped = m_skippedRetentionsByPlanID.value(planID);
    skipped.append(SkippedRetention{payload.repositoryID, payload.name, reason, locked});
    if (m_workspace.planWithID(planID))
        setSkippedRetentions(planID, skipped);
    m_activity.appendLog(Level::warning,
                         QStringLiteral("「") + payload.name + QStringLiteral("」本次未执行自动轮转：") + message,
                         QStringLiteral("Auto-prune of '") + payload.name + QStringLiteral("' skipped: ") + message);
}

void BackupRunsModel::handle(const Event::RetentionPruned &payload, const QUuid &)
{
    updateRow(payload.repositoryID, State::done(), std::nullopt);
    // The counts are the plan's snapshots in the location, not the location's.
    const QString kept = QString::number(payload.keptCount);
    const QString removed = QString::number(payload.removedCount);
    m_activity.appendLog(
        Level::info,
        QStringLiteral("已按策略自动轮转「") + payload.planName + QStringLiteral("」在「") + payload.name
            + QStringLiteral("」上的快照：保留 ") + kept + QStringLiteral(" 份，回收 ") + removed
            + QStringLiteral(" 份过期快照。"),
        QStringLiteral("Auto-pruned '") + payload.planName + QStringLiteral("' on '") + payload.name
            + QStringLiteral("': kept ") + kept + QStringLiteral(" of its snapshots, removed ") + removed
            + QStringLiteral("."));
}

void BackupRunsModel::handle(const Event::BackendRetrying &payload, const QUuid &)
{
    setActiveNotice({Notice::Kind::serverRetrying, SecretRedactor::redactPatterns(payload.reason, {})});
}

void BackupRunsModel::handle(const Event::BackendResumed &, const QUuid &)
{
    endServerWait(Notice::Kind::serverRetrying);
}

void BackupRunsModel::handle(const Event::LockWaiting &payload, const QUuid &)
{
    // After its backup a destination waits for the lock for its retention.
    const std::optional<QUuid> destination = activeBackupRepositoryID();
    const bool pruning = std::any_of(m_destinationStatuses.cbegin(), m_destinationStatuses.cend(),
                                     [&](const DestinationProgressStatus &row) {
                                         return row.id == destination && row.state.kind == State::Kind::pruning;
                                     });
    setActiveNotice({pruning ? Notice::Kind::retentionLockWaiting : Notice::Kind::lockWaiting,
                     SecretRedactor::redactPatterns(payload.message, {}), payload.holder});
}

void BackupRunsModel::handle(const Event::StaleLockRemoved &payload, const QUuid &)
{
    m_activity.appendLog(Level::info, LockHolderTexts::staleRemovedText(payload.holder, AppLanguage::zhHans),
                         LockHolderTexts::staleRemovedText(payload.holder, AppLanguage::en));
}

void BackupRunsModel::handle(const Event::Unknown &, const QUuid &)
{
    // nothing to show
}

// The destination rows.

void BackupRunsModel::updateRow(const QUuid &locationID, const std::optional<State> &state,
                                std::optional<double> percent)
{
    QList<DestinationProgressStatus> rows = m_destinationStatuses;
    for (DestinationProgressStatus &row : rows) {
        if (row.id != locationID)
            continue;
        // A row that leaves the state it waited in has nothing more to wait for.
        if (state && *state != row.state) {
            row.state = *state;
            row.notice = {};
        }
        if (percent)
            row.percentDone = *percent;
        setDestinationStatuses(rows);
        return;
    }
}

std::optional<Notice> BackupRunsModel::activeNotice() const
{
    const std::optional<QUuid> destination = activeBackupRepositoryID();
    for (const DestinationProgressStatus &row : m_destinationStatuses) {
        if (destination && row.id == *destination)
            return row.notice;
    }
    return std::nullopt;
}

void BackupRunsModel::setActiveNotice(const Notice &notice)
{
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
    // One line when a wait begins, with its first reason: restic's reason for an outage changes
    // with each request it retries, and the row shows the latest.
    if (notice.kind != Notice::Kind::none && current->kind != notice.kind) {
        m_activity.appendLog(Level::warning, DestinationProgressStatus::noticeText(notice, AppLanguage::zhHans),
                             DestinationProgressStatus::noticeText(notice, AppLanguage::en));
    }
}

void BackupRunsModel::noticeStall()
{
    const std::optional<int> minutes = m_stallWatch.silentMinutes(m_context.clock->now());
    const std::optional<QUuid> destination = activeBackupRepositoryID();
    if (!minutes || !destination)
        return;
    // Only a destination being written: a lock wait and restic's own retries say more.
    const bool uploading = std::any_of(m_destinationStatuses.cbegin(), m_destinationStatuses.cend(),
                                       [&](const DestinationProgressStatus &row) {
                                           return row.id == *destination && row.state.kind == State::Kind::uploading;
                                       });
    const std::optional<Notice> notice = activeNotice();
    if (!uploading || !notice || (notice->kind != Notice::Kind::none && notice->kind != Notice::Kind::serverSilent))
        return;
    Notice silent{Notice::Kind::serverSilent, {}};
    silent.silentMinutes = *minutes;
    setActiveNotice(silent);
}

void BackupRunsModel::endServerWait(Notice::Kind kind)
{
    const std::optional<Notice> notice = activeNotice();
    if (!notice || notice->kind != kind)
        return;
    setActiveNotice({});
    m_activity.appendLog(Level::info, QStringLiteral("服务器已恢复响应，继续上传。"),
                         QStringLiteral("The server answers again; uploading resumes."));
}

void BackupRunsModel::endLockWait()
{
    if (const std::optional<Notice> notice = activeNotice(); notice && notice->kind == Notice::Kind::lockWaiting)
        setActiveNotice({});
}

} // namespace halvet
