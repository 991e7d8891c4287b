#pragma once

#include "Support/AwaitTask.h"

#include "Support/FakeClock.h"
#include "Support/FakeSystemGuard.h"
#include "Support/ViewModels/ScriptedFilePanels.h"

#include "Services/UserNotificationService.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/BackupRunsModel.h"
#include "ViewModels/BackupWorkbenchViewModel.h"
#include "ViewModels/LocationOperations.h"
#include "ViewModels/MaintenanceModel.h"
#include "ViewModels/PlanOperations.h"
#include "ViewModels/RestoresModel.h"
#include "ViewModels/SnapshotBrowserModel.h"
#include "ViewModels/SchedulerLoop.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace halvet::test {

// Records for a workspace under test.
inline RepositoryProfile localLocation(const QString &name, const QString &path = QStringLiteral("/srv/backup"))
{
    return RepositoryProfile(QUuid::createUuid(), name, RepositoryBackend::local(path), QUuid::createUuid());
}

inline RepositoryProfile s3Location(const QString &name)
{
    return RepositoryProfile(QUuid::createUuid(), name,
                             RepositoryBackend::s3(S3BackendConfig::awsS3(QStringLiteral("eu-west-1"), name.toLower())),
                             QUuid::createUuid());
}

inline RepositoryProfile sftpLocation(const QString &name, SFTPAuthMethod method)
{
    return RepositoryProfile(QUuid::createUuid(), name,
                             RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas.local"), 22, QStringLiteral("admin"),
                                                                       QStringLiteral("/volume1/backup"), method)),
                             QUuid::createUuid());
}

inline BackupPlan backupPlan(const QString &name, const QList<QUuid> &destinations,
                             const QStringList &sources = {QStringLiteral("/home/ann/src")})
{
    BackupPlan plan(QUuid::createUuid(), name, QUuid(), destinations);
    plan.sourcePaths = sources;
    plan.createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    return plan;
}

inline PersistedWorkspaceState workspaceOf(const QList<RepositoryProfile> &locations, const QList<BackupPlan> &plans,
                                           bool onboardingCompleted = true)
{
    PersistedWorkspaceState state;
    state.repositories = locations;
    state.plans = plans;
    state.onboardingCompleted = onboardingCompleted;
    return state;
}

// A status line of a running backup, as the engine reads it from restic.
inline BackupProgressEvent statusLine(double percentDone, std::optional<qint64> filesDone = std::nullopt,
                                      std::optional<qint64> totalFiles = std::nullopt,
                                      const QString &currentFile = QString())
{
    BackupStatusEvent status;
    status.percentDone = percentDone;
    status.filesDone = filesDone;
    status.totalFiles = totalFiles;
    if (!currentFile.isEmpty())
        status.currentFiles = QStringList{currentFile};
    return BackupProgressEvent::status(status);
}

// Makes the view model read the coordinator's workspace again, as it does at start-up and after
// every change it makes.
inline void reloadWorkspace(BackupWorkbenchViewModel &viewModel)
{
    await(viewModel.workspace().reloadWorkspace());
}

// What a view model under test is built with: a private folder for its settings, diagnostic log,
// autostart entry and mount table, a clock that stands still at a fixed time, a system guard
// whose readings the test sets, file panels the test answers, and no bus (nothing is posted, no
// logind is heard).
class ViewModelEnvironment
{
public:
    ViewModelEnvironment()
        : clock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone("Europe/Berlin"))))
        , systemGuard(std::make_shared<FakeSystemGuard>())
    {
        QFile mountInfo(mountInfoPath());
        mountInfo.open(QIODevice::WriteOnly);
    }

    QString settingsFile() const { return folder.filePath(QStringLiteral("settings.ini")); }
    QString diagnosticLogFile() const { return folder.filePath(QStringLiteral("halvet-diagnostics.log")); }
    QString mountInfoPath() const { return folder.filePath(QStringLiteral("mountinfo")); }

    BackupWorkbenchViewModel::Dependencies dependencies() const
    {
        BackupWorkbenchViewModel::Dependencies dependencies;
        dependencies.systemGuard = systemGuard;
        dependencies.clock = clock;
        dependencies.settingsFile = settingsFile();
        dependencies.diagnosticLogFile = diagnosticLogFile();
        dependencies.autostartDirectory = folder.filePath(QStringLiteral("autostart"));
        dependencies.runsFromApplicationBundle = false;
        dependencies.systemBus = QDBusConnection(QStringLiteral("halvet-no-bus"));
        dependencies.sessionBus = QDBusConnection(QStringLiteral("halvet-no-bus"));
        dependencies.mountInfoPath = mountInfoPath();
        dependencies.makeNotificationService = [](QObject *parent) {
            return new UserNotificationService(QDBusConnection(QStringLiteral("halvet-no-bus")), false, parent);
        };
        // Panels answer from the test's script (Cancel when it has none), the file manager is
        // never asked, previews stay in the private folder.
        dependencies.filePanels = filePanels;
        dependencies.revealInFileManager = [](const QStringList &) {};
        dependencies.previewFolder = folder.filePath(QStringLiteral("previews"));
        return dependencies;
    }

    std::unique_ptr<BackupWorkbenchViewModel>
    makeViewModel(std::shared_ptr<CoordinatorService> coordinator,
                  const std::function<void(BackupWorkbenchViewModel::Dependencies &)> &adjust = {}) const
    {
        BackupWorkbenchViewModel::Dependencies dependencies = this->dependencies();
        if (adjust)
            adjust(dependencies);
        return std::make_unique<BackupWorkbenchViewModel>(std::move(coordinator), std::move(dependencies));
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeSystemGuard> systemGuard;
    std::shared_ptr<ScriptedFilePanels> filePanels = std::make_shared<ScriptedFilePanels>();
};

} // namespace halvet::test
