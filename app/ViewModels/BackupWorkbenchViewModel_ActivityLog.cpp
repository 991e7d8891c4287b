// The activity log's pass-throughs and the texts that follow the language; the log lines and
// the errors are ActivityFeed's.
#include "BackupWorkbenchViewModel.h"
#include "ActivityFeed.h"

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
    const auto relocalizedAll = [language = m_settings->appLanguage()](QHash<QUuid, QString> shown,
                                                           const QHash<QUuid, std::pair<QString, QString>> &formsByID) {
        for (auto it = shown.begin(); it != shown.end(); ++it) {
            const auto forms = formsByID.constFind(it.key());
            if (forms == formsByID.cend())
                continue;
            if (const std::optional<QString> text = ActivityFeed::relocalized(*forms, it.value(), language))
                it.value() = *text;
        }
        return shown;
    };
    setLastRetentionSummaryByRepoID(relocalizedAll(m_lastRetentionSummaryByRepoID, m_retentionSummaryForms));
}

void BackupWorkbenchViewModel::dismissSoleDestinationAlert()
{
    setIsShowingSoleDestinationAlert(false);
}

} // namespace halvet
