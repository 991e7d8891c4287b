/*
 * Turns the text restic prints about a locked repository into one sentence for the user, in
 * Chinese or English. Each of the three message builders hands the raw text and four fixed
 * wordings to one shared helper, which searches the text for a holder and formats it through
 * phrase. No state is kept, so the text is parsed again on every call.
 */
#include "LockHolder.h"

#include "Engine/ResticLockHolder.h"

namespace halvet {

std::optional<LockHolder> LockHolder::findIn(const QString &text)
{
    // The parsing is left to the engine's type. The qualified name matters, since a bare findIn
    // here would call this method itself.
    const std::optional<ResticLockHolder> holder = ResticLockHolder::findIn(text);
    if (!holder)
        return std::nullopt;
    // The values are filled in by position and all three fields are strings, so reordering the
    // struct's fields would mix them up without an error.
    return LockHolder{holder->processID, holder->host, holder->user};
}

QString LockHolder::phrase(AppLanguage language) const
{
    // The numbers follow each template's own word order: %1 is the host in Chinese but the process
    // in English.
    return localized(language, QStringLiteral("主机 %1 上的进程 %2，用户 %3").arg(host, processID, user),
                     QStringLiteral("process %1 on %2, user %3").arg(processID, host, user));
}

namespace {

// The first text with the phrase of the holder that restic's message names; the second one when it
// names none.
QString namingHolder(const QString &resticMessage, AppLanguage language, const QString &zhNamed, const QString &enNamed,
                     const QString &zhUnnamed, const QString &enUnnamed)
{
    if (const std::optional<LockHolder> holder = LockHolder::findIn(resticMessage))
        return localized(language, zhNamed, enNamed).arg(holder->phrase(language));
    // These wordings have no %1, so arg is not called on them.
    return localized(language, zhUnnamed, enUnnamed);
}

} // namespace

QString LockHolder::waitingText(const QString &resticMessage, AppLanguage language)
{
    return namingHolder(resticMessage, language, QStringLiteral("仓库正被另一个程序锁定（%1），正在等待其结束…"),
                        QStringLiteral("The repository is locked by another program (%1); waiting for it to finish…"),
                        QStringLiteral("仓库正被另一个程序锁定，正在等待其结束…"),
                        QStringLiteral("The repository is locked by another program; waiting for it to finish…"));
}

QString LockHolder::retentionWaitingText(const QString &resticMessage, AppLanguage language)
{
    return namingHolder(resticMessage, language, QStringLiteral("自动轮转正在等待另一个程序（%1）释放仓库锁…"),
                        QStringLiteral("Auto-prune waits for another program (%1) to release the repository's lock…"),
                        QStringLiteral("自动轮转正在等待另一个程序释放仓库锁…"),
                        QStringLiteral("Auto-prune waits for another program to release the repository's lock…"));
}

QString LockHolder::staleRemovedText(const QString &resticMessage, AppLanguage language)
{
    // This only words the message and touches no lock, so it is true only once the removal has
    // happened.
    return namingHolder(
        resticMessage, language, QStringLiteral("已移除已结束的程序（%1）留下的陈旧仓库锁，继续执行。"),
        QStringLiteral("Removed the stale repository lock left by a program that has ended (%1); going on."),
        QStringLiteral("已移除已结束的程序留下的陈旧仓库锁，继续执行。"),
        QStringLiteral("Removed the stale repository lock left by a program that has ended; going on."));
}

} // namespace halvet
