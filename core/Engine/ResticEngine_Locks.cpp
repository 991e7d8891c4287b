#include "ResticEngine.h"

#include "ResticEngineError.h"
#include "ResticLockHolder.h"
#include "StrictUtf8.h"

#include <QRegularExpression>

// The locks in a command's way: told, waited for, and gone past when their program has ended.

namespace halvet {

ResticProcessRunner::CommandOutput ResticEngine::runWaitingForLock(const EngineConnection &connection,
                                                                   const QString &executable,
                                                                   const QStringList &subcommand,
                                                                   const LockWaitNotice &onLockWait,
                                                                   std::stop_token stopToken) const
{
    // restic says nothing while it waits for a lock when its output is JSON, and prune's "repo
    // already locked, waiting" comes only with its report: with someone to tell, the first try
    // asks restic at once.
    if (!onLockWait)
        return runRepositoryCommand(connection, executable, subcommand, false, std::nullopt, stopToken);
    QStringList firstTry = subcommand;
    const qsizetype retry = firstTry.indexOf(QStringLiteral("--retry-lock"));
    if (retry >= 0)
        firstTry.remove(retry, 2);
    ResticProcessRunner::CommandOutput output;
    runPastLocks(
        connection, executable,
        [&](bool waitForLock) {
            output = runRepositoryCommand(connection, executable, waitForLock ? subcommand : firstTry, false,
                                          std::nullopt, stopToken);
        },
        retry >= 0, onLockWait, stopToken);
    return output;
}

void ResticEngine::runPastLocks(const EngineConnection &connection, const QString &executable,
                                const std::function<void(bool waitForLock)> &attempt, bool mayWait,
                                const LockWaitNotice &onLockWait, std::stop_token stopToken) const
{
    const auto tell = [&onLockWait](ResticLockNotice::Kind kind, const ResticEngineError &locked) {
        if (onLockWait)
            onLockWait(ResticLockNotice{kind, locked.message(), locked.lockHolder()});
    };
    bool removedStale = false;
    for (;;) {
        try {
            attempt(false);
            return;
        } catch (const ResticEngineError &error) {
            if (error.kind() != ResticEngineError::Kind::repositoryLocked || stopToken.stop_requested())
                throw;
            if (!removedStale && removeStaleLocks(connection, executable, error.lockHolder(), stopToken)) {
                removedStale = true;
                tell(ResticLockNotice::Kind::staleLockRemoved, error);
                continue;
            }
            if (!mayWait)
                throw;
            tell(ResticLockNotice::Kind::waiting, error);
        }
        attempt(true);
        return;
    }
}

bool ResticEngine::removeStaleLocks(const EngineConnection &connection, const QString &executable,
                                    const std::optional<ResticLockHolder> &holder, std::stop_token stopToken) const
{
    if (!holder || !holder->hasEndedOnThisComputer())
        return false;
    QString said;
    try {
        said = decodeUtf8OrEmpty(
            runRepositoryCommand(connection, executable, {QStringLiteral("unlock"), QStringLiteral("--json")}, false,
                                 std::nullopt, stopToken)
                .stdout);
    } catch (const ResticEngineError &error) {
        // An unlock that fails leaves the lock to be waited for, as any other.
        if (error.kind() == ResticEngineError::Kind::cancelled || stopToken.stop_requested())
            throw;
        return false;
    }
    // restic counts what it removed ("successfully removed 1 locks") and says nothing when that is
    // none: its own check found the program still running.
    static const QRegularExpression removed(QStringLiteral("removed (\\d+) lock"));
    const QRegularExpressionMatch match = removed.match(said);
    return match.hasMatch() && match.captured(1).toLongLong() > 0;
}

} // namespace halvet
