#pragma once

#include "AsyncTask.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"

#include "Engine/ResticNode.h"
#include "Engine/RestoreOverwriteBehavior.h"
#include "Engine/RestoreProgressEvent.h"
#include "Localization/LocalizedText.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace halvet {

class ActivityFeed;
class OperationGate;
class SettingsModel;

class FilePanels;
class SnapshotBrowserModel;

// Restores out of the browsed snapshot: one file, a folder, the ticked items, the whole snapshot.
// Each asks for the destination in a panel and runs in a task of its own; none starts while one
// runs. Keeps the running restore's progress, the conflict policy and where the last restore put
// its files.
class RestoresModel : public QObject
{
    Q_OBJECT

public:
    // Changes the permissions of an open file as fchmod does: 0, or -1 with errno set.
    using FileModeChanger = std::function<int(int fd, mode_t mode)>;

    // Restores read what `browser` shows; the destinations are asked in `filePanels`, and
    // `revealInFileManager` shows the restored files. A restored file gets its permissions
    // through `changeFileMode` (on a worker thread): fchmod when empty.
    RestoresModel(const WorkbenchContext &context, const SettingsModel &settings, ActivityFeed &activity,
                  OperationGate &gate, SnapshotBrowserModel &browser, std::shared_ptr<FilePanels> filePanels,
                  std::function<void(const QStringList &)> revealInFileManager, FileModeChanger changeFileMode = {},
                  QObject *parent = nullptr);

    RestoreOverwriteBehavior restoreConflictPolicy() const { return m_restoreConflictPolicy; }
    double restorePercentDone() const { return m_restorePercentDone; }
    qint64 restoreFilesRestored() const { return m_restoreFilesRestored; }
    // Whether a restore runs (the gate knows).
    bool isRestoring() const;
    const std::optional<QUrl> &lastRestoredFileURL() const { return m_lastRestoredFileURL; }

    // What a restore does with files that exist at its destination.
    void chooseRestoreConflictPolicy(RestoreOverwriteBehavior policy);
    // Extracts one file to the file the user names, replacing it only once complete, with the
    // permissions the snapshot recorded (else those of the file it replaces, else a new file's);
    // a symbolic link comes back as a link to the target it recorded, replacing the same way.
    void restoreSingleFileWithPanel(const ResticNode &node, const std::optional<QString> &snapshotID);
    void restoreDirectoryWithPanel(const ResticNode &node);
    void restoreSelectedBatchWithPanel();
    void restoreEntireSnapshotWithPanel();
    void cancelActiveRestore();
    // Opens the file manager with the items selected (the restored-location bar's Reveal).
    void revealInFileManager(const QStringList &paths);

signals:
    // Any of the part's fields changed.
    void changed();

private:
    using Self = RestoresModel;
    struct FolderRestore;

    void setRestoreConflictPolicy(RestoreOverwriteBehavior value);
    void setRestorePercentDone(double value);
    void setRestoreFilesRestored(qint64 value);
    void setLastRestoredFileURL(const std::optional<QUrl> &value);

    // Marks a restore out of the location as running from now on, with its progress at zero, and
    // makes its task.
    TaskHandlePtr beginRestore(const QUuid &repositoryID);
    void endRestore();
    AsyncTask<> runSingleFileRestore(TaskHandlePtr task, QUuid repositoryID, QString snapshotID, ResticNode node,
                                     QString destination);
    void runRestorePanel(const QString &title, const QStringList &includePaths,
                         const std::optional<QString> &subtreeHintPath, const QString &logLabelZh,
                         const QString &logLabelEn);
    AsyncTask<> runFolderRestore(TaskHandlePtr task, FolderRestore restore);
    // Applies a line of a running restore's progress.
    void handleRestoreEvent(const RestoreProgressEvent &event);

    WorkbenchContext m_context;
    const SettingsModel &m_settings;
    ActivityFeed &m_activity;
    OperationGate &m_gate;
    SnapshotBrowserModel &m_browser;
    std::shared_ptr<FilePanels> m_filePanels;
    std::function<void(const QStringList &)> m_revealInFileManager;
    FileModeChanger m_changeFileMode;
    LocalizedText text;

    RestoreOverwriteBehavior m_restoreConflictPolicy = RestoreOverwriteBehavior::isolatedSubfolder;
    double m_restorePercentDone = 0;
    qint64 m_restoreFilesRestored = 0;
    std::optional<QUrl> m_lastRestoredFileURL;
    // Bookkeeping no screen shows, written directly: the running task.
    TaskHandlePtr m_activeRestoreTask;
};

} // namespace halvet
