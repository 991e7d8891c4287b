// The recovery-kit export task, showing files in the file manager, and copying text to the
// clipboard.
#include "BackupWorkbenchViewModel.h"

#include "Services/Clipboard.h"
#include "Services/FilePanels.h"

#include "Security/RecoveryKitPDFGenerator.h"

namespace halvet {

AsyncTask<> BackupWorkbenchViewModel::runRecoveryKitExport(QUuid repositoryID, QString destination)
{
    const auto write = [coordinator = m_coordinator, repositoryID, destination](std::stop_token stopToken) {
        coordinator->exportRecoveryKitPDF(repositoryID, destination, stopToken);
        return true;
    };
    if (!co_await onWorkerReportingFailure(write))
        co_return;
    appendLog(ActivityLogEntry::Level::success, QStringLiteral("已导出应急恢复文档 PDF：") + destination,
              QStringLiteral("Recovery Kit PDF -> ") + destination);
    revealInFileManager({destination});
}

AsyncTask<std::optional<QString>> BackupWorkbenchViewModel::exportDraftRecoveryKitWithPanel(RecoveryKitPayload payload)
{
    FilePanels::SaveRequest request;
    request.title = text(QStringLiteral("导出应急恢复文档 PDF"), QStringLiteral("Export Emergency Recovery Kit PDF"));
    request.proposedFileName = recoveryKitFileName(payload.repositoryName);
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.canCreateDirectories = true;
    const std::optional<QString> destination = m_filePanels->runSavePanel(request);
    if (!destination)
        co_return std::nullopt;
    const auto write = [payload, path = *destination](std::stop_token) {
        RecoveryKitPDFGenerator::exportPDF(payload, path);
        return true;
    };
    if (!co_await onWorkerReportingFailure(write))
        co_return std::nullopt;
    revealInFileManager({*destination});
    co_return destination;
}

void BackupWorkbenchViewModel::revealInFileManager(const QStringList &paths)
{
    m_dependencies.revealInFileManager(paths);
}

void BackupWorkbenchViewModel::copyToPasteboard(const QString &text, bool isSensitive)
{
    Clipboard::copy(text, isSensitive);
}

} // namespace halvet
