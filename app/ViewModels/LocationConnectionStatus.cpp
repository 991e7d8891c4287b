/*
 * Gives each kind of location status the fixed key that the screens read through the name
 * property. The keys are not translated and have to match the list in the header, so renaming one
 * means changing its readers too.
 */
#include "LocationConnectionStatus.h"

namespace halvet {

QString LocationConnectionStatus::name() const
{
    switch (m_kind) {
    case Kind::connected:
        return QStringLiteral("connected");
    case Kind::unmounted:
        return QStringLiteral("unmounted");
    case Kind::credentialsIncomplete:
        return QStringLiteral("credentialsIncomplete");
    case Kind::connectionError:
        return QStringLiteral("connectionError");
    case Kind::repositoryLocked:
        return QStringLiteral("repositoryLocked");
    case Kind::serverNotAnswering:
        return QStringLiteral("serverNotAnswering");
    case Kind::waitingForLock:
        return QStringLiteral("waitingForLock");
    case Kind::backupFailed:
        return QStringLiteral("backupFailed");
    case Kind::notReadYet:
        return QStringLiteral("notReadYet");
    case Kind::keyringNotAnswering:
        return QStringLiteral("keyringNotAnswering");
    }
    // Reached only by a value outside the enumerators; a new kind needs its own case above.
    return {};
}

} // namespace halvet
