/*
 * Words the lock messages from a holder that has already been parsed, so no restic text is
 * searched here. The three message builders pass an optional holder and four fixed wordings to one
 * shared helper, which picks the wording with or without a name and fills in the phrase. Nothing
 * is stored between calls.
 */
#include "LockHolderTexts.h"

namespace halvet {

QString LockHolderTexts::phrase(const ResticLockHolder &holder, AppLanguage language)
{
    // The three values go in through one arg call, which replaces all markers in a single pass.
    // With chained calls, a host name containing "%2" would have that part replaced by the next
    // value.
    return localized(language, QStringLiteral("主机 %1 上的进程 %2，用户 %3").arg(holder.host, holder.processID, holder.user),
                     QStringLiteral("process %1 on %2, user %3").arg(holder.processID, holder.host, holder.user));
}

namespace {

// The first text with the holder's phrase; the second one when there is no holder.
QString namingHolder(const std::optional<ResticLockHolder> &holder, AppLanguage language, const QString &zhNamed,
                     const QString &enNamed, const QString &zhUnnamed, const QString &enUnnamed)
{
    // The holder is dereferenced only inside this branch, so an empty optional is a normal input.
    if (holder)
        return localized(language, zhNamed, enNamed).arg(LockHolderTexts::phrase(*holder, language));
    return localized(language, zhUnnamed, enUnnamed);
}

} // namespace

QString LockHolderTexts::waitingText(const std::optional<ResticLockHolder> &holder, AppLanguage language)
{
    // The helper takes four strings in a fixed order, Chinese before English and named before
    // unnamed. A swapped pair would still compile, and a %1 in the unnamed pair would reach the
    // user unfilled.
    return namingHolder(holder, language, QStringLiteral("仓库正被另一个程序锁定（%1），正在等待其结束…"),
                        QStringLiteral("The repository is locked by another program (%1); waiting for it to finish…"),
                        QStringLiteral("仓库正被另一个程序锁定，正在等待其结束…"),
                        QStringLiteral("The repository is locked by another program; waiting for it to finish…"));
}

QString LockHolderTexts::retentionWaitingText(const std::optional<ResticLockHolder> &holder, AppLanguage language)
{
    return namingHolder(holder, language, QStringLiteral("自动轮转正在等待另一个程序（%1）释放仓库锁…"),
                        QStringLiteral("Auto-prune waits for another program (%1) to release the repository's lock…"),
                        QStringLiteral("自动轮转正在等待另一个程序释放仓库锁…"),
                        QStringLiteral("Auto-prune waits for another program to release the repository's lock…"));
}

QString LockHolderTexts::staleRemovedText(const std::optional<ResticLockHolder> &holder, AppLanguage language)
{
    return namingHolder(
        holder, language, QStringLiteral("已移除已结束的程序（%1）留下的陈旧仓库锁，继续执行。"),
        QStringLiteral("Removed the stale repository lock left by a program that has ended (%1); going on."),
        QStringLiteral("已移除已结束的程序留下的陈旧仓库锁，继续执行。"),
        QStringLiteral("Removed the stale repository lock left by a program that has ended; going on."));
}

} // namespace halvet
