#include "DestinationProgressStatus.h"

#include "Persistence/WorkspaceValueCodec.h"

#include <QRegularExpression>

namespace halvet {

QString DestinationProgressStatus::idText() const
{
    return WorkspaceValueCodec::uuidText(id);
}

QString DestinationProgressStatus::stateName() const
{
    switch (state.kind) {
    case State::Kind::queued:
        return QStringLiteral("queued");
    case State::Kind::uploading:
        return QStringLiteral("uploading");
    case State::Kind::done:
        return QStringLiteral("done");
    case State::Kind::unmounted:
        return QStringLiteral("unmounted");
    case State::Kind::credentialsIncomplete:
        return QStringLiteral("credentialsIncomplete");
    case State::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString DestinationProgressStatus::noticeName() const
{
    switch (notice.kind) {
    case Notice::Kind::none:
        return {};
    case Notice::Kind::serverRetrying:
        return QStringLiteral("serverRetrying");
    case Notice::Kind::lockWaiting:
        return QStringLiteral("lockWaiting");
    }
    return {};
}

QString DestinationProgressStatus::noticeText(const Notice &notice, AppLanguage language)
{
    switch (notice.kind) {
    case Notice::Kind::none:
        return {};
    case Notice::Kind::serverRetrying:
        return localized(language, QStringLiteral("服务器无响应，正在重试："), QStringLiteral("The server does not answer; retrying: "))
            + notice.detail;
    case Notice::Kind::lockWaiting: {
        // restic names the lock's holder: "… locked exclusively by PID 31449 on vm by root (UID 0, GID 0)".
        static const QRegularExpression holder(QStringLiteral("locked (?:exclusively )?by PID (\\d+) on (\\S+) by (\\S+)"));
        const QRegularExpressionMatch match = holder.match(notice.detail);
        if (!match.hasMatch())
            return localized(language, QStringLiteral("仓库正被另一个程序锁定，正在等待其结束…"),
                             QStringLiteral("The repository is locked by another program; waiting for it to finish…"));
        const QString pid = match.captured(1);
        const QString host = match.captured(2);
        const QString user = match.captured(3);
        return localized(language,
                         QStringLiteral("仓库正被另一个程序锁定（主机 %1 上的进程 %2，用户 %3），正在等待其结束…")
                             .arg(host, pid, user),
                         QStringLiteral("The repository is locked by another program (process %1 on %2, user %3); "
                                        "waiting for it to finish…")
                             .arg(pid, host, user));
    }
    }
    return {};
}

} // namespace halvet
