#pragma once

#include <QDateTime>
#include <optional>

namespace halvet {

// Whether a destination's backup has stood still long enough for its server to be taken as not
// answering. restic says nothing while the server holds its requests open without an answer, but
// its progress (the bytes and the files done of its status lines) stops moving: a backup whose
// progress has not moved for a minute waits on its server.
class BackupStallWatch
{
public:
    static constexpr qint64 silenceSeconds = 60;

    // A destination's backup begins: its progress counts as moved now.
    void start(const QDateTime &now);
    // No backup runs any more.
    void stop();
    // A status line's figures: whether the bytes or the files done moved since the last ones.
    bool noteProgress(std::optional<qint64> bytesDone, std::optional<qint64> filesDone, const QDateTime &now);
    // The whole minutes the progress has stood still, once it has for a minute; none before, or
    // when no backup runs.
    std::optional<int> silentMinutes(const QDateTime &now) const;

private:
    std::optional<QDateTime> m_lastMoved;
    std::optional<qint64> m_bytesDone;
    std::optional<qint64> m_filesDone;
};

} // namespace halvet
