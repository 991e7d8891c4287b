// The activity log's pass-throughs and the texts that follow the language; the log lines and
// the errors are ActivityFeed's.
#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"
#include "MaintenanceModel.h"

namespace halvet {

void BackupWorkbenchViewModel::appendLog(ActivityLogEntry::Level level, const QString &message)
{
    m_activity->appendLog(level, message);
}

void BackupWorkbenchViewModel::appendLog(ActivityLogEntry::Level level, const QString &zh, const QString &en)
{
    m_activity->appendLog(level, zh, en);
}

void BackupWorkbenchViewModel::relocalizeShownTexts()
{
    m_activity->relocalize();
    m_maintenance->relocalize();
}

} // namespace halvet
