/*
 * Words the notice about a backup that was cut off, in the language given. The log line ends with
 * the same detail text that the plan's page shows, so a change to detail alters both.
 */
#include "InterruptedBackupNotice.h"

namespace halvet {

QString InterruptedBackupNotice::title(AppLanguage language)
{
    return localized(language, QStringLiteral("上次备份被中断"), QStringLiteral("Last Backup Was Cut Off"));
}

// The outer quotes are in the sentence and the inner ones in the separator: the names NAS and USB
// give 'NAS', 'USB'. An empty list would leave an empty pair of quotes, so callers should pass at
// least one name.
QString InterruptedBackupNotice::detail(const QStringList &locationNames, AppLanguage language)
{
    return localized(language,
                     QStringLiteral("Halvet 在备份到「") + locationNames.join(QStringLiteral("」、「"))
                         + QStringLiteral("」结束前已停止。最新的文件可能尚未存入那里的快照，请重新备份。"),
                     QStringLiteral("Halvet stopped before the backup to '") + locationNames.join(QStringLiteral("', '"))
                         + QStringLiteral("' ended. The newest files may be in no snapshot there: back up again."));
}

QString InterruptedBackupNotice::logLine(const QString &planName, const QStringList &locationNames, AppLanguage language)
{
    return localized(language, QStringLiteral("计划「") + planName + QStringLiteral("」的上次备份被中断："),
                     QStringLiteral("The last backup of '") + planName + QStringLiteral("' was cut off: "))
        + detail(locationNames, language);
}

} // namespace halvet
