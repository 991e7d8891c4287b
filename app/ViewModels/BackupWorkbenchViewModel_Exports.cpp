// The recovery-kit export task, showing files in the file manager, and copying text to the
// clipboard.
#include "BackupWorkbenchViewModel.h"

#include "Services/Pasteboard.h"

namespace halvet {

AsyncTask<> BackupWorkbenchViewModel::runRecoveryKitExport(QUuid repositoryID, QString destination)
{
    const auto write = [coordinator = m_coordinator, repositoryID, destination](std::stop_token stopToken) {
        coordinator->exportRecoveryKitPDF(repositoryID, destination, stopToken);
        return true;
    };
    if (!co_await onWorkerReportingFailure(write))
        co_return;
    appendLog(ActivityLogEntry::Level::success,
              text(QStringLiteral("已导出应急恢复文档 PDF：") + destination, QStringLiteral("Recovery Kit PDF -> ") + destination));
    revealInFileManager({destination});
}

void BackupWorkbenchViewModel::revealInFileManager(const QStringList &paths)
{
    m_dependencies.revealInFileManager(paths);
}

void BackupWorkbenchViewModel::copyToPasteboard(const QString &text, bool isSensitive)
{
    Pasteboard::copy(text, isSensitive);
}

} // namespace halvet
