#include "BackupWorkbenchViewModel.h"

#include "Services/DiagnosticLogStore.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace halvet {

std::function<QString()> BackupWorkbenchViewModel::prepareDiagnosticReport(bool errorsOnly) const
{
    QList<DiagnosticLogRecord> activityRecords;
    for (const ActivityLogEntry &entry : m_activityLog)
        activityRecords.append({entry.id(), entry.timestamp(), ActivityLogEntry::toRecordLevel(entry.level()), entry.message()});
    const QString appVersion = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("0.1.0")
                                                                               : QCoreApplication::applicationVersion();
    const QString engineVersion = m_binaryInfo ? m_binaryInfo->version : QStringLiteral("0.20.0");
    const QString osVersion = QSysInfo::prettyProductName();
    const bool hasFullDiskAccess = m_systemSnapshot.hasFullDiskAccess;
    DiagnosticLogStore *store = m_diagnosticLogStore.get();
    return [=] {
        QList<DiagnosticLogRecord> records = store->loadRecordsForReport(errorsOnly, 1000);
        if (records.isEmpty())
            records = activityRecords;
        return DiagnosticLogStore::formatReport(records, errorsOnly, appVersion, engineVersion, osVersion, hasFullDiskAccess, {});
    };
}

QString BackupWorkbenchViewModel::ensureDiagnosticLogFile()
{
    m_diagnosticLogStore->ensureFileExists();
    return m_diagnosticLogStore->logFileURL();
}

} // namespace halvet
