#include "LockHolder.h"

#include <QRegularExpression>

namespace halvet {

std::optional<LockHolder> LockHolder::findIn(const QString &text)
{
    static const QRegularExpression holder(QStringLiteral("PID (\\d+) on (\\S+) by ([^\\s()]+)"));
    const QRegularExpressionMatch match = holder.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return LockHolder{match.captured(1), match.captured(2), match.captured(3)};
}

QString LockHolder::phrase(AppLanguage language) const
{
    return localized(language, QStringLiteral("主机 %1 上的进程 %2，用户 %3").arg(host, processID, user),
                     QStringLiteral("process %1 on %2, user %3").arg(processID, host, user));
}

QString LockHolder::waitingText(const QString &resticMessage, AppLanguage language)
{
    if (const std::optional<LockHolder> holder = findIn(resticMessage)) {
        return localized(language, QStringLiteral("仓库正被另一个程序锁定（%1），正在等待其结束…"),
                         QStringLiteral("The repository is locked by another program (%1); waiting for it to finish…"))
            .arg(holder->phrase(language));
    }
    return localized(language, QStringLiteral("仓库正被另一个程序锁定，正在等待其结束…"),
                     QStringLiteral("The repository is locked by another program; waiting for it to finish…"));
}

} // namespace halvet
