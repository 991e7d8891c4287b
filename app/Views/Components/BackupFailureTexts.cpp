/*
 * Turns the kind of a failed backup into the words and the one action shown for it. The functions
 * keep no state: each picks its answer with a switch over the kind, and the texts also depend on
 * the language. bannerTitle falls back on status for the kinds without a title of their own, while
 * detail combines fixed sentences with the message it is given.
 */
#include "BackupFailureTexts.h"

namespace halvet {

// Kinds are listed one by one without a default, so a compiler that checks enum switches can point
// out a kind added later. The kind other leaves the switch and takes the general text at the end.
QString BackupFailureTexts::status(BackupFailureKind kind, AppLanguage language)
{
    switch (kind) {
    case BackupFailureKind::connection:
        return localized(language, QStringLiteral("连接异常"), QStringLiteral("Connection Error"));
    case BackupFailureKind::credentials:
        return localized(language, QStringLiteral("凭据被拒绝"), QStringLiteral("Credentials Refused"));
    case BackupFailureKind::lock:
        return localized(language, QStringLiteral("仓库已锁定"), QStringLiteral("Repository Locked"));
    case BackupFailureKind::permission:
        return localized(language, QStringLiteral("无写入权限"), QStringLiteral("Permission Denied"));
    case BackupFailureKind::diskFull:
        return localized(language, QStringLiteral("磁盘已满"), QStringLiteral("Disk Full"));
    case BackupFailureKind::damage:
        return localized(language, QStringLiteral("仓库已损坏"), QStringLiteral("Repository Damaged"));
    case BackupFailureKind::signal:
        return localized(language, QStringLiteral("备份被终止"), QStringLiteral("Backup Killed"));
    case BackupFailureKind::cutOff:
        return localized(language, QStringLiteral("备份被中断"), QStringLiteral("Backup Cut Off"));
    case BackupFailureKind::sourcesMissing:
        return localized(language, QStringLiteral("源路径缺失"), QStringLiteral("Sources Missing"));
    case BackupFailureKind::other:
        break;
    }
    return localized(language, QStringLiteral("备份失败"), QStringLiteral("Backup Failed"));
}

QString BackupFailureTexts::bannerTitle(BackupFailureKind kind, AppLanguage language)
{
    switch (kind) {
    case BackupFailureKind::connection:
        return localized(language, QStringLiteral("最近一次连接或备份异常"), QStringLiteral("Recent Connection or Backup Error"));
    case BackupFailureKind::lock:
        return localized(language, QStringLiteral("检测到仓库锁冲突"), QStringLiteral("Repository Locked"));
    case BackupFailureKind::damage:
        return localized(language, QStringLiteral("仓库数据已损坏"), QStringLiteral("Repository Damaged"));
    // A kind without its own title gets a prefix joined to its status, so diskFull reads "Last
    // Backup Failed: Disk Full" in English. A new wording in status therefore changes these
    // banners too.
    default:
        break;
    }
    return localized(language, QStringLiteral("上次备份失败：") + status(kind, language),
                     QStringLiteral("Last Backup Failed: ") + status(kind, language));
}

// The language decides first: English is built from the message alone, and locationName and
// address play a part only in the Chinese sentences for diskFull and permission.
QString BackupFailureTexts::detail(BackupFailureKind kind, const QString &message, const QString &locationName,
                                   const QString &address, AppLanguage language)
{
    // What restic itself offers for a damaged repository, once checked again.
    const QString repair = QStringLiteral("restic repair index · restic repair packs · restic repair snapshots");
    if (language == AppLanguage::en) {
        // Damage is the only kind that adds to the English message; the others return it
        // unchanged, so an empty message gives an empty banner text.
        if (kind == BackupFailureKind::damage)
            return message + QStringLiteral("\n\nCheck again to confirm; restic's own commands can then repair the "
                                            "repository: ") + repair;
        return message;
    }
    // Puts the message on a line of its own below the Chinese sentence. An empty message returns
    // the sentence alone, which avoids a trailing line break. The message is captured by
    // reference, which holds because the lambda is used only inside this call.
    const auto withRestic = [&message](const QString &sentence) {
        return message.isEmpty() ? sentence : sentence + QLatin1Char('\n') + message;
    };
    switch (kind) {
    // These two show the message as it came, without a Chinese sentence before it, even on the
    // Chinese screen.
    case BackupFailureKind::connection:
    case BackupFailureKind::lock:
        return message;
    case BackupFailureKind::credentials:
        return withRestic(QStringLiteral("存储服务器、仓库或密钥环未接受或未提供此位置的凭据，上次备份未完成。"));
    case BackupFailureKind::permission:
        return QStringLiteral("当前用户无法写入位于 ") + address + QStringLiteral(" 的仓库（权限被拒绝）。");
    case BackupFailureKind::diskFull:
        return QStringLiteral("磁盘「") + locationName + QStringLiteral("」已满：无法再向其保存任何内容");
    // The order is the sentence, the message if there is one, a blank line, then the advice to
    // check again with the repair commands. The message has to go through withRestic before the
    // advice is added, or it would end up below the commands.
    case BackupFailureKind::damage:
        return withRestic(QStringLiteral("仓库中的数据已损坏。")) + QStringLiteral("\n\n请再次校验以确认；之后可用 restic 自带的命令修复仓库：")
            + repair;
    case BackupFailureKind::signal:
        return QStringLiteral("上次备份时 restic 在完成前被外部信号终止，未生成新快照。");
    case BackupFailureKind::cutOff:
        return QStringLiteral("上次备份在结束前被中断，最新的文件可能还不在任何快照中。");
    case BackupFailureKind::sourcesMissing:
        return QStringLiteral("计划的所有源路径都不存在，未生成快照。");
    case BackupFailureKind::other:
        break;
    }
    // Reached by the kind other; the message follows the general sentence, since the kind itself
    // tells nothing about the cause.
    return withRestic(QStringLiteral("上次备份失败。"));
}

BackupFailureTexts::Action BackupFailureTexts::action(BackupFailureKind kind)
{
    switch (kind) {
    case BackupFailureKind::connection:
    case BackupFailureKind::credentials:
        return Action::editConnection;
    case BackupFailureKind::signal:
    case BackupFailureKind::cutOff:
        return Action::backUpNow;
    case BackupFailureKind::lock:
        return Action::unlock;
    case BackupFailureKind::damage:
        return Action::checkAgain;
    // These kinds are listed, not left to a default, so that having no action is an explicit
    // choice for each of them.
    case BackupFailureKind::permission:
    case BackupFailureKind::diskFull:
    case BackupFailureKind::sourcesMissing:
    case BackupFailureKind::other:
        break;
    }
    return Action::none;
}

} // namespace halvet
