#include "BackupStallWatch.h"

namespace halvet {

void BackupStallWatch::start(const QDateTime &now)
{
    m_lastMoved = now;
    m_bytesDone.reset();
    m_filesDone.reset();
}

void BackupStallWatch::stop()
{
    m_lastMoved.reset();
    m_bytesDone.reset();
    m_filesDone.reset();
}

bool BackupStallWatch::noteProgress(std::optional<qint64> bytesDone, std::optional<qint64> filesDone,
                                    const QDateTime &now)
{
    if (!m_lastMoved)
        return false;
    // A figure restic leaves out of a line has not moved.
    const bool moved = (bytesDone && bytesDone != m_bytesDone) || (filesDone && filesDone != m_filesDone);
    if (bytesDone)
        m_bytesDone = bytesDone;
    if (filesDone)
        m_filesDone = filesDone;
    if (moved)
        m_lastMoved = now;
    return moved;
}

std::optional<int> BackupStallWatch::silentMinutes(const QDateTime &now) const
{
    if (!m_lastMoved)
        return std::nullopt;
    const qint64 seconds = m_lastMoved->secsTo(now);
    if (seconds < silenceSeconds)
        return std::nullopt;
    return static_cast<int>(seconds / 60);
}

} // namespace halvet
