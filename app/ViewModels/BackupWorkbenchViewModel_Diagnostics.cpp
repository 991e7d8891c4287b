// The redacted diagnostic report, its export, the log file in the file manager and the
// configuration audit.
#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "ReportingWork.h"
#include "SanitizedLocation.h"

#include "Services/FilePanels.h"

#include "Platform/AtomicFile.h"
#include "Services/DiagnosticLogStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#include <system_error>

namespace halvet {

namespace {

constexpr int kReportRecordLimit = 1000;

// Writes the text into a new private file (0600 from its creation) beside the destination, flushes
// it and renames it onto the destination: an existing file is replaced whole or left as it was.
void writePrivateFile(const QString &destination, const QByteArray &content)
{
    AtomicFile file;
    int error = file.create(destination);
    if (error == EEXIST)
        error = file.createUnique(destination);
    if (error == 0)
        error = file.write(content);
    if (error == 0)
        error = file.commit();
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "Cannot write " + destination.toStdString());
}

} // namespace

QString BackupWorkbenchViewModel::sanitizedWorkspaceAuditJSON() const
{
    QList<SanitizedLocation> locations;
    for (const RepositoryProfile &location : m_workspace->workspaceState().repositories)
        locations.append(SanitizedLocation::from(location, m_workspace->credentialCompletenessByRepoID()));
    return SanitizedLocation::auditJSON(locations);
}

QString BackupWorkbenchViewModel::diagnosticReportText(bool errorsOnly)
{
    return prepareDiagnosticReport(errorsOnly)();
}

std::function<QString()> BackupWorkbenchViewModel::prepareDiagnosticReport(bool errorsOnly) const
{
    // The activity log stands in when the log file has no records; the formatter filters it.
    QList<DiagnosticLogRecord> activity;
    for (const ActivityLogEntry &entry : m_activity->activityLog()) {
        activity.append(DiagnosticLogRecord{entry.id(), entry.timestamp(), ActivityLogEntry::toRecordLevel(entry.level()),
                                            entry.message()});
    }
    const QString applicationVersion = QCoreApplication::applicationVersion();
    return [store = m_diagnosticLogStore, errorsOnly, activity,
            appVersion = applicationVersion.isEmpty() ? QStringLiteral("0.1.0") : applicationVersion,
            engineVersion = EngineBinaryInfo::versionText(m_systemStatus->binaryInfo()),
            hasFullDiskAccess = m_systemStatus->systemSnapshot().hasFullDiskAccess] {
        QList<DiagnosticLogRecord> records = store->loadRecordsForReport(errorsOnly, kReportRecordLimit);
        if (records.isEmpty())
            records = activity;
        return DiagnosticLogStore::formatReport(records, errorsOnly, appVersion, engineVersion,
                                                QSysInfo::prettyProductName(), hasFullDiskAccess, {});
    };
}

void BackupWorkbenchViewModel::revealDiagnosticLogInFinder()
{
    m_diagnosticLogStore->ensureFileExists();
    revealInFileManager({m_diagnosticLogStore->logFileURL()});
}

AsyncTask<> BackupWorkbenchViewModel::exportDiagnosticLogsWithPanel(bool errorsOnly)
{
    FilePanels::SaveRequest request;
    request.title = text(QStringLiteral("导出脱敏诊断日志"), QStringLiteral("Export Redacted Diagnostic Logs"));
    request.proposedFileName = QStringLiteral("halvet-diagnostics-redacted.log");
    request.canCreateDirectories = true;
    const std::optional<QString> destination = m_dependencies.filePanels->runSavePanel(request);
    if (!destination)
        co_return;

    // Made only now: the report's time is the moment of the export. The log can be large, so it
    // is read and written away from the GUI thread.
    const auto write = [build = prepareDiagnosticReport(errorsOnly), path = *destination](std::stop_token) {
        writePrivateFile(path, build().toUtf8());
        return true;
    };
    if (!co_await runReportingFailure(m_workers, this, write, *m_activity))
        co_return;
    const QString fileName = QFileInfo(*destination).fileName();
    m_activity->appendLog(ActivityLogEntry::Level::info, QStringLiteral("已导出脱敏诊断日志至 ") + fileName,
                          QStringLiteral("Exported redacted diagnostic logs to ") + fileName);
    revealInFileManager({*destination});
}

QString BackupWorkbenchViewModel::ensureDiagnosticLogFile()
{
    m_diagnosticLogStore->ensureFileExists();
    return m_diagnosticLogStore->logFileURL();
}

} // namespace halvet
