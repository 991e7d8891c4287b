#pragma once

#include "DirectoryPaneState.h"
#include "InspectorPaneState.h"
#include "RestoreBarState.h"
#include "SnapshotBrowserViewState.h"
#include "SnapshotListPaneState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace halvet {

class ActivityFeed;
class BackupWorkbenchViewModel;
class RestoresModel;
class SettingsModel;
class SnapshotBrowserModel;
class WorkspaceModel;

// The snapshot browser over the view model: its five states fed from the view model's values,
// read once into one set of inputs (a state hears of a change only when what it reads of them
// changed), and their actions routed to the view model's operations. It also keeps the screen's
// two reactions: leaving the screen ends the previews, and a new selected file forgets the
// previous file's version history.
class SnapshotBrowserScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window's root gives the snapshot browser its states.")

    Q_PROPERTY(SnapshotBrowserViewState *browser READ browser CONSTANT)
    Q_PROPERTY(SnapshotListPaneState *list READ list CONSTANT)
    Q_PROPERTY(DirectoryPaneState *pane READ pane CONSTANT)
    Q_PROPERTY(RestoreBarState *bar READ bar CONSTANT)
    Q_PROPERTY(InspectorPaneState *inspector READ inspector CONSTANT)

public:
    explicit SnapshotBrowserScreenState(BackupWorkbenchViewModel *viewModel, QObject *parent = nullptr);

    SnapshotBrowserViewState *browser() const { return m_browser; }
    SnapshotListPaneState *list() const { return m_list; }
    DirectoryPaneState *pane() const { return m_pane; }
    RestoreBarState *bar() const { return m_bar; }
    InspectorPaneState *inspector() const { return m_inspector; }

    // What the screen reads: the browser and the restores, the browsed location's status in the
    // workspace, the error banner and the language.
    struct Sources
    {
        const WorkspaceModel &workspace;
        const SnapshotBrowserModel &browser;
        const RestoresModel &restores;
        const ActivityFeed &activity;
        const SettingsModel &settings;
    };
    static Sources sourcesOf(const BackupWorkbenchViewModel &viewModel);
    static SnapshotBrowserInputs inputsFrom(const Sources &sources);

private:
    void connectActions();
    void refresh();
    void followScreen();

    BackupWorkbenchViewModel *m_viewModel;
    SnapshotBrowserViewState *m_browser;
    SnapshotListPaneState *m_list;
    DirectoryPaneState *m_pane;
    RestoreBarState *m_bar;
    InspectorPaneState *m_inspector;
    bool m_onScreen = false;
    std::optional<QString> m_selectedPath;
};

} // namespace halvet
