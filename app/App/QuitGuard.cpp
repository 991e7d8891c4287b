/*
 * Weighs two flags to settle whether a quit needs the user's consent, words the question in the
 * given language and remembers a consent for the object's later decisions.
 */
#include "QuitGuard.h"

namespace halvet {

QuitGuard::Decision QuitGuard::decide(bool immediateTerminationAllowed, bool operationInFlight)
{
    // Permission outweighs running work: (false, true) asks, while (true, true) terminates, so a
    // confirmed quit goes through even before the work has ended.
    return !immediateTerminationAllowed && operationInFlight ? Decision::askUser : Decision::terminateNow;
}

QuitGuard::Alert QuitGuard::alert(AppLanguage language)
{
    return {
        localized(language, QStringLiteral("任务正在进行中"), QStringLiteral("Task Currently Running")),
        localized(language,
                  QStringLiteral("当前仍有加密备份、校验、清理或恢复任务在运行。强制退出将中断传输并可能留下未释放的仓库锁。"),
                  QStringLiteral("An encrypted backup, integrity check, retention prune, or restore task is still running. "
                                 "Quitting now cancels it cleanly and may leave a repository lock.")),
        localized(language, QStringLiteral("继续运行（推荐）"), QStringLiteral("Keep Running (Recommended)")),
        localized(language, QStringLiteral("停止并退出"), QStringLiteral("Stop & Quit Anyway")),
    };
}

void QuitGuard::answer(Answer answer)
{
    if (answer == Answer::stopAndQuit)
        m_allowImmediateTermination = true;
}

} // namespace halvet
