// One event of a running backup: progress figures, destination rows, warnings, per-location
// markers and the activity log.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "SchedulerLoop.h"

#include "Engine/ResticEngineError.h"
#include "Security/SecretRedactor.h"
#include "Services/ByteCountFormatter.h"

#include <type_traits>

namespace halvet {

namespace {

constexpr int kSkippedFileLogLimit = 50;

template <typename>
constexpr bool kAlwaysFalse = false;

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

void BackupWorkbenchViewModel::handleBackupEvent(const BackupProgressEvent &event, const QUuid &planID)
{
    using Level = ActivityLogEntry::Level;
    using Event = BackupProgressEvent;
    using State = DestinationProgressStatus::State;

    // Changes the row of a location, when the run has one.
    const auto updateRow = [this](const QUuid &locationID, const std::optional<State> &state,
                                  std::optional<double> percent) {
        QList<DestinationProgressStatus> rows = m_backups->m_destinationStatuses;
        for (DestinationProgressStatus &row : rows) {
            if (row.id != locationID)
                continue;
            if (state)
                row.state = *state;
            if (percent)
                row.percentDone = *percent;
            m_backups->setDestinationStatuses(rows);
            return;
        }
    };

    std::visit(
        [&](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Event::Status>) {
                const BackupStatusEvent &status = payload.event;
                m_backups->setBackupPercentDone(status.percentDone);
                if (status.filesDone)
                    m_backups->setBackupFilesDone(*status.filesDone);
                if (status.totalFiles)
                    m_backups->setBackupTotalFiles(*status.totalFiles);
                if (status.currentFiles && !status.currentFiles->isEmpty())
                    m_backups->setBackupCurrentFile(status.currentFiles->constFirst());
                if (m_activeBackupRepositoryID)
                    updateRow(*m_activeBackupRepositoryID, std::nullopt, status.percentDone);
            } else if constexpr (std::is_same_v<T, Event::Summary>) {
                const BackupSummaryEvent &summary = payload.event;
                m_backups->setLastBackupSummary(summary);
                m_backups->setBackupPercentDone(1);
                m_backups->setBackupFilesDone(summary.totalFilesProcessed);
                m_backups->setBackupTotalFiles(summary.totalFilesProcessed);
                const QString shortID = summary.snapshotID ? summary.snapshotID->left(8) : QStringLiteral("n/a");
                const QString files = QString::number(summary.totalFilesProcessed);
                appendLog(Level::success,
                          QStringLiteral("已生成快照 ") + shortID + QStringLiteral("：共处理 ") + files
                              + QStringLiteral(" 个文件，新增上传 ")
                              + ByteCountFormatter::fileStyle(summary.dataAdded, AppLanguage::zhHans),
                          QStringLiteral("Snapshot ") + shortID + QStringLiteral(": ") + files
                              + QStringLiteral(" files, +")
                              + ByteCountFormatter::fileStyle(summary.dataAdded, AppLanguage::en));
            } else if constexpr (std::is_same_v<T, Event::VerboseStatus>) {
                appendLog(Level::info,
                          QStringLiteral("[") + payload.event.action + QStringLiteral("] ") + payload.event.item);
            } else if constexpr (std::is_same_v<T, Event::Error>) {
                const int count = m_backups->m_skippedFileLogCountInCurrentRun + 1;
                m_backups->setSkippedFileLogCountInCurrentRun(count);
                if (count <= kSkippedFileLogLimit) {
                    const ResticStreamErrorEvent &error = payload.event;
                    const auto either = [](const std::optional<QString> &known, const QString &unknown) {
                        return known ? *known : unknown;
                    };
                    const std::optional<QString> detail
                        = error.error && error.error->message ? error.error->message : std::nullopt;
                    appendLog(Level::warning,
                              QStringLiteral("已跳过 ") + either(error.item, QStringLiteral("未知文件"))
                                  + QStringLiteral("：") + either(detail, QStringLiteral("无法读取")),
                              QStringLiteral("Skipped ") + either(error.item, QStringLiteral("item"))
                                  + QStringLiteral(": ") + either(detail, QStringLiteral("unreadable")));
                } else if (count == kSkippedFileLogLimit + 1) {
                    appendLog(Level::warning,
                              QStringLiteral("本次备份跳过文件过多，后续跳过条目已折叠（主流程继续）。"),
                              QStringLiteral("Additional skipped unreadable file entries omitted in this run."));
                }
            } else if constexpr (std::is_same_v<T, Event::CompletedWithWarnings>) {
                const QString en = SecretRedactor::redactPatterns(payload.message, {});
                if (payload.skippedCount == 0) {
                    m_backups->m_backupWarningForms.remove(planID);
                    PartFields::assignEntry(*m_backups, m_backups->m_lastBackupWarningByPlanID, planID, std::optional<QString>(en),
                                &BackupRunsModel::lastBackupWarningByPlanIDChanged);
                    appendLog(Level::warning, en);
                    return;
                }
                // The engine's text is the English form; the Chinese one says the same.
                QString zh = QStringLiteral("已生成快照，但跳过了 ") + QString::number(payload.skippedCount)
                    + QStringLiteral(" 个无法读取的项目");
                if (!payload.firstSkippedItems.isEmpty()) {
                    zh += QStringLiteral("（") + payload.firstSkippedItems.join(QStringLiteral("、"));
                    if (payload.skippedCount > payload.firstSkippedItems.size())
                        zh += QStringLiteral(" 等");
                    zh += QStringLiteral("）");
                }
                zh = SecretRedactor::redactPatterns(zh + QStringLiteral("。"), {});
                m_backups->m_backupWarningForms.insert(planID, std::pair(zh, en));
                PartFields::assignEntry(*m_backups, m_backups->m_lastBackupWarningByPlanID, planID, std::optional<QString>(text(zh, en)),
                            &BackupRunsModel::lastBackupWarningByPlanIDChanged);
                appendLog(Level::warning, zh, en);
            } else if constexpr (std::is_same_v<T, Event::DestinationStarted>) {
                setActiveBackupRepositoryID(payload.repositoryID);
                m_backups->setBackupPercentDone(0);
                updateRow(payload.repositoryID, State::uploading(), 0.0);
            } else if constexpr (std::is_same_v<T, Event::DestinationCompleted>) {
                assignEntry(m_runtimeConnectionErrorByRepoID, payload.repositoryID, std::optional<QString>(),
                            &Self::runtimeConnectionErrorByRepoIDChanged);
                if (m_lockedRepositoryID == payload.repositoryID) {
                    setLockedRepositoryID(std::nullopt);
                    setIsRepositoryLockedError(false);
                }
                updateRow(payload.repositoryID, State::done(), 1.0);
            } else if constexpr (std::is_same_v<T, Event::DestinationSkippedUnmounted>) {
                updateRow(payload.repositoryID, State::unmounted(), std::nullopt);
                appendLog(Level::warning,
                          QStringLiteral("「") + payload.name + QStringLiteral("」磁盘未连接，已跳过本次同步。"),
                          QStringLiteral("'") + payload.name + QStringLiteral("' disk not connected; skipped."));
            } else if constexpr (std::is_same_v<T, Event::DestinationFailed>) {
                if (payload.credentialsIncomplete) {
                    assignEntry(m_credentialCompletenessByRepoID, payload.repositoryID, std::optional<bool>(false),
                                &Self::credentialCompletenessByRepoIDChanged);
                    setMissingCredentialsErrorRepoID(payload.repositoryID);
                    updateRow(payload.repositoryID, State::credentialsIncomplete(), std::nullopt);
                    appendLog(
                        Level::warning,
                        QStringLiteral("「") + payload.name
                            + QStringLiteral("」尚未补填完整访问密钥（如 Secret Access Key），已跳过本次同步。"),
                        QStringLiteral("'") + payload.name
                            + QStringLiteral("' is missing complete credentials (e.g. Secret Access Key); skipped."));
                    return;
                }
                const QString message = SecretRedactor::redactPatterns(payload.message, {});
                assignEntry(m_runtimeConnectionErrorByRepoID, payload.repositoryID, std::optional<QString>(message),
                            &Self::runtimeConnectionErrorByRepoIDChanged);
                if (describesRepositoryLock(payload.message)) {
                    setLockedRepositoryID(payload.repositoryID);
                    setIsRepositoryLockedError(true);
                }
                updateRow(payload.repositoryID, State::failed(message), std::nullopt);
                appendLog(Level::error, QStringLiteral("「") + payload.name + QStringLiteral("」同步失败：") + message,
                          QStringLiteral("'") + payload.name + QStringLiteral("' sync failed: ") + message);
            } else if constexpr (std::is_same_v<T, Event::RetentionPruned>) {
                const QString kept = QString::number(payload.keptCount);
                const QString removed = QString::number(payload.removedCount);
                appendLog(Level::info,
                          QStringLiteral("已按策略自动轮转「") + payload.name + QStringLiteral("」：保留 ") + kept
                              + QStringLiteral(" 份，回收 ") + removed + QStringLiteral(" 份过期快照。"),
                          QStringLiteral("Auto-pruned '") + payload.name + QStringLiteral("': kept ")
                              + englishCount(payload.keptCount, QStringLiteral("snapshot"), QStringLiteral("snapshots"))
                              + QStringLiteral(", removed ") + removed + QStringLiteral("."));
            } else if constexpr (std::is_same_v<T, Event::Unknown>) {
                // nothing to show
            } else {
                static_assert(kAlwaysFalse<T>, "every case of a backup event is handled");
            }
        },
        event.value);
}

} // namespace halvet
