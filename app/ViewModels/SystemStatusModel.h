#pragma once

#include "AsyncTask.h"
#include "WorkbenchContext.h"

#include "Engine/EngineBinaryInfo.h"
#include "Services/SystemEnvironmentSnapshot.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace halvet {

class ActivityFeed;
class SettingsModel;

class SystemGuarding;

// The machine and the engine as last read: the system's state that decides whether automatic work
// may start, restic's executable and why it could not be read, the size of restic's cache; and
// the event the views that show drives redraw on.
class SystemStatusModel : public QObject
{
    Q_OBJECT

public:
    // Reads the system's state from `systemGuard`; clears the dismissed full-disk-access banners
    // and reads launch at login again through the settings part, logs to the activity feed.
    SystemStatusModel(const WorkbenchContext &context, SettingsModel &settings, ActivityFeed &activity,
                      std::shared_ptr<SystemGuarding> systemGuard, QObject *parent = nullptr);

    const SystemEnvironmentSnapshot &systemSnapshot() const { return m_systemSnapshot; }
    const std::optional<EngineBinaryInfo> &binaryInfo() const { return m_binaryInfo; }
    const std::optional<QString> &engineLoadError() const { return m_engineLoadError; }
    qint64 cacheSizeBytes() const { return m_cacheSizeBytes; }

    // Reads the system's state again (and launch at login with it).
    void refreshSystemSnapshot();
    // Reads restic's executable and version on a worker thread and logs whether it verified;
    // then measures the cache.
    AsyncTask<> loadEngineInfo();
    // Measures restic's cache on a worker thread.
    AsyncTask<> refreshCacheSize();

signals:
    void systemSnapshotChanged();
    void binaryInfoChanged();
    // A drive came or went (the root passes on the workspace's word), or the system's state that
    // a drive's status depends on changed: the views that show drives redraw. An event, no field.
    void drivesChanged();
    // Any of the part's fields changed.
    void changed();

private:
    WorkbenchContext m_context;
    SettingsModel &m_settings;
    ActivityFeed &m_activity;
    std::shared_ptr<SystemGuarding> m_systemGuard;

    // Permissive until start-up reads the real state: nothing is deferred before.
    SystemEnvironmentSnapshot m_systemSnapshot;
    std::optional<EngineBinaryInfo> m_binaryInfo;
    std::optional<QString> m_engineLoadError;
    qint64 m_cacheSizeBytes = 0;
    bool m_hasRefreshedSystemSnapshot = false;
};

} // namespace halvet
