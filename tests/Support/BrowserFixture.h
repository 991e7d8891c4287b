#pragma once

#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"
#include "Support/ViewModels/ScriptedFilePanels.h"

#include "Engine/ResticEngineError.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace halvet::test {

inline ResticSnapshot snapshotOf(const QString &id, const QStringList &paths)
{
    ResticSnapshot snapshot;
    snapshot.id = id;
    snapshot.shortID = id.left(8);
    snapshot.time = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    snapshot.paths = paths;
    return snapshot;
}

inline ResticNode nodeAt(const QString &path, const QString &type = QStringLiteral("file"))
{
    ResticNode node;
    node.name = QFileInfo(path).fileName();
    node.type = type;
    node.path = path;
    return node;
}

inline ResticNode folderAt(const QString &path)
{
    return nodeAt(path, QStringLiteral("dir"));
}

// Waits at the gate in a coordinator call; a stopped wait ends as the engine's cancellation.
inline void passGate(Gate &gate, std::stop_token stopToken)
{
    if (!gate.wait(stopToken))
        throw ResticEngineError::cancelled();
}

// A view model over a scripted coordinator, with scripted file panels, a recorder of what is
// shown in the file manager, previews in a private folder and drives that the test unplugs.
class BrowserFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(previews.isValid()); }

    std::unique_ptr<BackupWorkbenchViewModel> makeViewModel(std::shared_ptr<CoordinatorService> coordinator)
    {
        return environment.makeViewModel(std::move(coordinator), [this](BackupWorkbenchViewModel::Dependencies &dependencies) {
            dependencies.revealInFileManager = [this](const QStringList &paths) { revealed.append(paths); };
            dependencies.previewFolder = previews.path();
            dependencies.volumeAvailability = [this](const RepositoryProfile &location) {
                return !unmounted.contains(location.id);
            };
            dependencies.changeFileMode = [this](int fd, mode_t mode) {
                if (!refuseFileModes)
                    return ::fchmod(fd, mode);
                errno = EPERM;
                return -1;
            };
        });
    }

    // A view model over `scripted` whose workspace holds the locations.
    std::unique_ptr<BackupWorkbenchViewModel> makeViewModelWith(const QList<RepositoryProfile> &locations)
    {
        scripted->setWorkspace(workspaceOf(locations, {}));
        auto viewModel = makeViewModel(scripted);
        await(viewModel->workspace().reloadWorkspace());
        return viewModel;
    }

    ViewModelEnvironment environment;
    std::shared_ptr<ScriptedCoordinator> scripted = std::make_shared<ScriptedCoordinator>();
    std::shared_ptr<ScriptedFilePanels> panels = environment.filePanels;
    QList<QStringList> revealed;
    QTemporaryDir previews;
    QSet<QUuid> unmounted;
    // Restored files refuse every change of their permissions, as on a mount that keeps none.
    std::atomic<bool> refuseFileModes = false;
};

} // namespace halvet::test
