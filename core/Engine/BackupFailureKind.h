#pragma once

#include <QString>
#include <optional>

namespace halvet {

// What made a backup into a storage location fail: the one cause its screens name, with the one
// action that helps.
enum class BackupFailureKind {
    connection, // the storage could not be reached or its repository not found
    credentials, // the password, the server or the keyring refused or could not give the secrets
    lock, // another program holds the repository's lock
    permission, // the repository cannot be written by this user
    diskFull, // the storage has no room left
    damage, // the repository's data is damaged
    signal, // restic was ended by a signal from outside
    cutOff, // Halvet stopped before the backup ended
    sourcesMissing, // none of the plan's sources exists
    other, // anything else restic reported
};

// The name kept in the workspace file ("connection", "diskFull", …) and back; an unknown name
// reads as none.
QString backupFailureKindName(BackupFailureKind kind);
std::optional<BackupFailureKind> backupFailureKindNamed(const QString &name);

} // namespace halvet
