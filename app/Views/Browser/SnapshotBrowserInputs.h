#pragma once

#include "Engine/ResticNode.h"
#include "Engine/ResticSnapshot.h"
#include "Engine/RestoreOverwriteBehavior.h"
#include "Engine/SnapshotFileVersion.h"
#include "Localization/AppLanguage.h"
#include "Persistence/RepositoryProfile.h"
#include "ViewModels/BreadcrumbComponent.h"
#include "ViewModels/LocationConnectionStatus.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace halvet {

// The view model's values the snapshot browser shows, read once per change for the whole screen.
// Each of the screen's states reads the fields it needs and hears of a change only when one of
// those changed.
struct SnapshotBrowserInputs
{
    // The locations and the browsed one.
    QList<RepositoryProfile> repositories;
    std::optional<RepositoryProfile> restoreRepository;
    // The browsed location's status.
    LocationConnectionStatus connectionStatus = LocationConnectionStatus::connected();
    std::optional<QString> activeErrorMessage;

    // Its snapshots and the browsed one.
    QList<ResticSnapshot> snapshots;
    std::optional<QString> selectedSnapshotID;
    bool isLoadingSnapshots = false;

    // The folder shown, the search and the selection.
    QString currentDirectoryPath = QStringLiteral("/");
    QList<BreadcrumbComponent> breadcrumbs;
    QList<ResticNode> directoryNodes;
    bool isLoadingNodes = false;
    std::optional<QList<ResticNode>> searchResults;
    QString searchQuery;
    bool isSearching = false;
    std::optional<ResticNode> selectedNode;
    QSet<QString> checkedNodePaths;

    // The selected node's versions and preview.
    QList<SnapshotFileVersion> fileVersions;
    bool isLoadingFileVersions = false;
    bool isPreviewingQuickLook = false;

    // A running restore and the last one.
    RestoreOverwriteBehavior conflictPolicy = RestoreOverwriteBehavior::isolatedSubfolder;
    bool isRestoring = false;
    double restorePercentDone = 0;
    qint64 restoreFilesRestored = 0;
    std::optional<QUrl> lastRestoredFileURL;

    AppLanguage language = AppLanguage::en;

    // The snapshot of the list that selectedSnapshotID names.
    std::optional<ResticSnapshot> selectedSnapshot() const
    {
        if (!selectedSnapshotID)
            return std::nullopt;
        for (const ResticSnapshot &snapshot : snapshots) {
            if (snapshot.id == *selectedSnapshotID)
                return snapshot;
        }
        return std::nullopt;
    }

    bool operator==(const SnapshotBrowserInputs &) const = default;
};

} // namespace halvet
