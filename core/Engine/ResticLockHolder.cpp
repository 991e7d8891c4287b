/*
 * Finds the lock's holder in a message and asks the system whether that process still exists. A
 * holder on another host never counts as ended, because its process number means nothing here.
 */
#include "ResticLockHolder.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <limits>

namespace halvet {

std::optional<ResticLockHolder> ResticLockHolder::findIn(const QString &text)
{
    // The user ends at a space or parenthesis: "by alice (UID 1000)" gives "alice". The first
    // match in the text is taken.
    static const QRegularExpression holder(QStringLiteral("PID (\\d+) on (\\S+) by ([^\\s()]+)"));
    const QRegularExpressionMatch match = holder.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return ResticLockHolder{match.captured(1), match.captured(2), match.captured(3)};
}

bool ResticLockHolder::isOnThisComputer() const
{
    return host == QSysInfo::machineHostName();
}

bool ResticLockHolder::hasEndedOnThisComputer() const
{
    if (!isOnThisComputer())
        return false;
    bool isNumber = false;
    const qlonglong pid = processID.toLongLong(&isNumber);
    // 0 and what does not fit would name a group of processes, or none.
    if (!isNumber || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 sends nothing and only checks the process. ESRCH means there is none, while EPERM
    // means it exists under another user.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace halvet
