/*
 * Turns a destination's progress state into text. The state and notice kinds become fixed English
 * keys that the gadget's properties hand out, while noticeText and silenceText build sentences in
 * the language they are given. A notice about a lock is passed on to LockHolderTexts, so its
 * wording lives there.
 */
#include "DestinationProgressStatus.h"

#include "LockHolderTexts.h"
#include "Persistence/WorkspaceValueCodec.h"


namespace halvet {

QString DestinationProgressStatus::idText() const
{
    return WorkspaceValueCodec::uuidText(id);
}

// The returned words are identifiers, not display text: they stay the same in each language and
// have to match the list beside the stateName property in the header.
QString DestinationProgressStatus::stateName() const
{
    switch (state.kind) {
    case State::Kind::queued:
        return QStringLiteral("queued");
    case State::Kind::uploading:
        return QStringLiteral("uploading");
    case State::Kind::done:
        return QStringLiteral("done");
    case State::Kind::pruning:
        return QStringLiteral("pruning");
    case State::Kind::unmounted:
        return QStringLiteral("unmounted");
    case State::Kind::credentialsIncomplete:
        return QStringLiteral("credentialsIncomplete");
    case State::Kind::failed:
        return QStringLiteral("failed");
    case State::Kind::stopped:
        return QStringLiteral("stopped");
    case State::Kind::waitingForKeyring:
        return QStringLiteral("waitingForKeyring");
    }
    // The switch has no default, so a compiler that checks enum switches can point out a kind
    // added without a name. This line serves a value outside the enumerators.
    return {};
}

// Unlike a state, a notice can be absent: Kind::none gives the empty string, the same result as
// the fallback at the end.
QString DestinationProgressStatus::noticeName() const
{
    switch (notice.kind) {
    case Notice::Kind::none:
        return {};
    case Notice::Kind::serverRetrying:
        return QStringLiteral("serverRetrying");
    case Notice::Kind::serverSilent:
        return QStringLiteral("serverSilent");
    case Notice::Kind::lockWaiting:
        return QStringLiteral("lockWaiting");
    case Notice::Kind::retentionLockWaiting:
        return QStringLiteral("retentionLockWaiting");
    }
    return {};
}

QString DestinationProgressStatus::noticeText(const Notice &notice, AppLanguage language)
{
    switch (notice.kind) {
    case Notice::Kind::none:
        return {};
    case Notice::Kind::serverRetrying:
        // restic's cause stays English: in a Chinese sentence it stands in quotes.
        return localized(language, QStringLiteral("服务器无响应，正在重试：“") + notice.detail + QStringLiteral("”"),
                         QStringLiteral("The server does not answer; retrying: ") + notice.detail);
    case Notice::Kind::serverSilent:
        // With silentMinutes at 5 the English text reads "The server does not answer; nothing has
        // moved for 5 min".
        return localized(language,
                         QStringLiteral("服务器无响应，已 %1 分钟没有进展").arg(notice.silentMinutes),
                         QStringLiteral("The server does not answer; nothing has moved for %1 min").arg(notice.silentMinutes));
    case Notice::Kind::lockWaiting:
        return LockHolderTexts::waitingText(notice.lockHolder, language);
    case Notice::Kind::retentionLockWaiting:
        return LockHolderTexts::retentionWaitingText(notice.lockHolder, language);
    }
    return {};
}

QString DestinationProgressStatus::silenceText(int minutes, AppLanguage language)
{
    return localized(language, QStringLiteral("已 %1 分钟无响应").arg(minutes), QStringLiteral("No answer for %1 min").arg(minutes));
}

} // namespace halvet
