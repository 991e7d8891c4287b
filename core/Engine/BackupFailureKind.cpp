/*
 * Translates failure kinds to fixed text names and back. The reverse lookup has no table of its
 * own: it asks the forward switch for each listed kind's name, so the spellings exist once.
 */
#include "BackupFailureKind.h"

namespace halvet {

QString backupFailureKindName(BackupFailureKind kind)
{
    // Without a default label, compilers can warn when a new enumerator has no name here.
    switch (kind) {
    case BackupFailureKind::connection:
        return QStringLiteral("connection");
    case BackupFailureKind::credentials:
        return QStringLiteral("credentials");
    case BackupFailureKind::lock:
        return QStringLiteral("lock");
    case BackupFailureKind::permission:
        return QStringLiteral("permission");
    case BackupFailureKind::diskFull:
        return QStringLiteral("diskFull");
    case BackupFailureKind::damage:
        return QStringLiteral("damage");
    case BackupFailureKind::signal:
        return QStringLiteral("signal");
    case BackupFailureKind::cutOff:
        return QStringLiteral("cutOff");
    case BackupFailureKind::sourcesMissing:
        return QStringLiteral("sourcesMissing");
    case BackupFailureKind::other:
        return QStringLiteral("other");
    }
    return {};
}

std::optional<BackupFailureKind> backupFailureKindNamed(const QString &name)
{
    // A kind absent from this list would still get a name but never be read back from it.
    for (const BackupFailureKind kind :
         {BackupFailureKind::connection, BackupFailureKind::credentials, BackupFailureKind::lock,
          BackupFailureKind::permission, BackupFailureKind::diskFull, BackupFailureKind::damage,
          BackupFailureKind::signal, BackupFailureKind::cutOff, BackupFailureKind::sourcesMissing,
          BackupFailureKind::other}) {
        // Case counts: "diskFull" matches, "diskfull" ends as nullopt.
        if (backupFailureKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace halvet
