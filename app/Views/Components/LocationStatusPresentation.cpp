/*
 * Maps the kind of a connection status to a dot colour, a text in the given language and a colour
 * for that text. Gray and green dots go with secondary text, while orange and red ones give their
 * colour to the text as well, so only states of trouble or waiting stand out in a list.
 */
#include "LocationStatusPresentation.h"

#include "BackupFailureTexts.h"

namespace halvet {

LocationStatusPresentation LocationStatusPresentation::of(const LocationConnectionStatus &status, AppLanguage language)
{
    // There is no default label, so a compiler that warns of unhandled enum values can point here
    // when a kind is added.
    switch (status.kind()) {
    case LocationConnectionStatus::Kind::connected:
        return {StatusTint::green, localized(language, QStringLiteral("已就绪"), QStringLiteral("Ready")), StatusTint::secondary};
    case LocationConnectionStatus::Kind::unmounted:
        return {StatusTint::gray, localized(language, QStringLiteral("磁盘未连接"), QStringLiteral("Disk Not Connected")),
                StatusTint::secondary};
    case LocationConnectionStatus::Kind::credentialsIncomplete:
        return {StatusTint::orange, localized(language, QStringLiteral("待补填密钥"), QStringLiteral("Credentials Needed")),
                StatusTint::orange};
    case LocationConnectionStatus::Kind::connectionError:
        return {StatusTint::red, localized(language, QStringLiteral("连接异常"), QStringLiteral("Connection Error")),
                StatusTint::red};
    case LocationConnectionStatus::Kind::repositoryLocked:
        return {StatusTint::orange, localized(language, QStringLiteral("仓库已锁定"), QStringLiteral("Repository Locked")),
                StatusTint::orange};
    case LocationConnectionStatus::Kind::serverNotAnswering:
        return {StatusTint::orange, localized(language, QStringLiteral("服务器无响应"), QStringLiteral("Not Answering")),
                StatusTint::orange};
    case LocationConnectionStatus::Kind::backupFailed:
        // The one text that needs more than the kind: it is chosen by the failure the status
        // carries.
        return {StatusTint::red, BackupFailureTexts::status(status.failure(), language), StatusTint::red};
    case LocationConnectionStatus::Kind::waitingForLock:
        return {StatusTint::orange, localized(language, QStringLiteral("等待仓库锁"), QStringLiteral("Waiting for Lock")),
                StatusTint::orange};
    case LocationConnectionStatus::Kind::notReadYet:
        return {StatusTint::gray, localized(language, QStringLiteral("正在读取…"), QStringLiteral("Checking…")),
                StatusTint::secondary};
    case LocationConnectionStatus::Kind::keyringNotAnswering:
        return {StatusTint::gray, localized(language, QStringLiteral("密钥环无响应"), QStringLiteral("Keyring not answering")),
                StatusTint::secondary};
    }
    // Reached only by a value without a case above. It yields the struct's defaults: a green dot,
    // an empty text and the secondary tint.
    return {};
}

} // namespace halvet
