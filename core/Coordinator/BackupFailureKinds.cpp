/*
 * Sorts the exception that ended a backup into a BackupFailureKind. BackupFailureKinds::of
 * rethrows the stored exception to learn its type, hands a ResticEngineError to kindOf and maps a
 * CoordinatorError by its own kind. Whatever neither branch recognises ends as other.
 */
#include "BackupFailureKinds.h"

#include "CoordinatorError.h"
#include "Engine/ResticEngineError.h"

namespace halvet {

namespace {

BackupFailureKind kindOf(const ResticEngineError &error)
{
    using Kind = ResticEngineError::Kind;
    switch (error.kind()) {
    case Kind::repositoryNotFound:
    case Kind::serverUnreachable:
    case Kind::serverAnswered:
    case Kind::bucketNotFound:
    case Kind::connectionFailed:
    case Kind::timedOut:
        return BackupFailureKind::connection;
    case Kind::wrongPassword:
    case Kind::credentialsRefused:
    case Kind::sshKeyNotInAgent:
        return BackupFailureKind::credentials;
    case Kind::repositoryLocked:
    case Kind::lockInUse:
        return BackupFailureKind::lock;
    case Kind::repositoryNotWritable:
        return BackupFailureKind::permission;
    case Kind::storageFull:
        return BackupFailureKind::diskFull;
    case Kind::stoppedBySignal:
        return BackupFailureKind::signal;
    case Kind::commandFailed: {
        // The kind says only that the command failed, so the cause is read from the message. It is
        // lower-cased first, so each phrase below has to be in lower case to match: "Unexpected
        // EOF" becomes "unexpected eof" and gives damage.
        const QString message = error.message().toLower();
        if (message.contains(QLatin1String("all source directories/files do not exist")))
            return BackupFailureKind::sourcesMissing;
        static const QLatin1String damage[] = {
            QLatin1String("repository contains errors"), QLatin1String("ciphertext verification failed"),
            QLatin1String("pack file cannot be listed"), QLatin1String("is damaged"),
            QLatin1String("unexpected eof"), QLatin1String("not found in index"),
        };
        for (const QLatin1String &phrase : damage) {
            if (message.contains(phrase))
                return BackupFailureKind::damage;
        }
        return BackupFailureKind::other;
    }
    // Listed one by one instead of left to a default, so that a compiler that checks enum switches
    // can report a kind added later.
    case Kind::binaryNotFound:
    case Kind::binaryNotExecutable:
    case Kind::repositoryAlreadyInitialized:
    case Kind::decodingFailed:
    case Kind::processLaunchFailed:
    case Kind::cancelled:
    case Kind::destinationNotWritable:
        return BackupFailureKind::other;
    }
    return BackupFailureKind::other;
}

} // namespace

BackupFailureKind BackupFailureKinds::of(const std::exception_ptr &failure)
{
    // An exception_ptr cannot be inspected directly, so rethrowing is how the typed object is
    // reached. The pointer must not be null: std::rethrow_exception requires one that holds an
    // exception.
    try {
        std::rethrow_exception(failure);
    } catch (const ResticEngineError &error) {
        return kindOf(error);
    } catch (const CoordinatorError &error) {
        switch (error.kind()) {
        case CoordinatorError::Kind::credentialsIncomplete:
            return BackupFailureKind::credentials;
        case CoordinatorError::Kind::driveDisconnected:
            return BackupFailureKind::cutOff;
        case CoordinatorError::Kind::driveFull:
            return BackupFailureKind::diskFull;
        default:
            return BackupFailureKind::other;
        }
    } catch (...) {
    }
    return BackupFailureKind::other;
}

} // namespace halvet
