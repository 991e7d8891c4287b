#pragma once

#include "UniqueFd.h"

#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;

namespace halvet {

// Reports mount points that appear in or vanish from a mountinfo file. The kernel flags a change
// of /proc/<pid>/mountinfo as an exceptional condition (POLLPRI) on an open descriptor; on each
// one the watcher re-reads the table and reports the difference to the previous reading. The
// first reading is taken at construction and reports nothing.
class MountInfoWatcher : public QObject
{
    Q_OBJECT
public:
    explicit MountInfoWatcher(const QString &mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                              QObject *parent = nullptr);
    ~MountInfoWatcher() override;

public slots:
    // Re-reads the table and reports what changed. A file that cannot be read changes nothing.
    void rescan();

signals:
    void volumeMounted(const QString &mountPoint);
    void volumeUnmounted(const QString &mountPoint);

private:
    QString m_path;
    UniqueFd m_file;
    QSocketNotifier *m_notifier = nullptr;
    QSet<QString> m_mountPoints;
};

} // namespace halvet
