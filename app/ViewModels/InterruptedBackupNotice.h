#pragma once

#include "Localization/AppLanguage.h"

#include <QString>
#include <QStringList>

namespace halvet {

// What is said of a plan's backup that Halvet's own stop cut off, at the next start: once in the
// activity log, and on the plan's page until the plan runs again or the notice is closed.
struct InterruptedBackupNotice
{
    // The plan page's title.
    static QString title(AppLanguage language);
    // What happened and what to do, naming the locations whose backup was cut off.
    static QString detail(const QStringList &locationNames, AppLanguage language);
    // The activity log's line: the plan, then the detail.
    static QString logLine(const QString &planName, const QStringList &locationNames, AppLanguage language);
};

} // namespace halvet
