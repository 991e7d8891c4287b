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
class NavigationModel;
class RestoresModel;
class SettingsModel;
class SnapshotBrowserModel;
struct ScreenParts;
class SystemStatusModel;
class WorkspaceModel;

// The snapshot browser over the view model's parts: its five states fed from the parts' values,
// read once into one set of inputs (a state hears of a change only when what it reads of them
// changed), and their actions routed to the parts' operations. It also keeps the screen's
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
    // What the screen shows and calls: the browser and the restores, the browsed location's
    // status in the workspace, the error banner, the language, where the user is and the
    // machine's state.
    struct Parts
    {
        WorkspaceModel &workspace;
        SnapshotBrowserModel &browser;
        RestoresModel &restores;
        ActivityFeed &activity;
        SettingsModel &settings;
        NavigationModel &navigation;
        SystemStatusModel &systemStatus;

        static Parts from(const ScreenParts &screen);
    };

    explicit SnapshotBrowserScreenState(Parts parts, QObject *parent = nullptr);

    SnapshotBrowserViewState *browser() const { return m_browser; }
    SnapshotListPaneState *list() const { return m_list; }
    DirectoryPaneState *pane() const { return m_pane; }
    RestoreBarState *bar() const { return m_bar; }
    InspectorPaneState *inspector() const { return m_inspector; }

    static SnapshotBrowserInputs inputsFrom(const Parts &parts);

private:
    void connectActions();
    void refresh();
    void followScreen();

    Parts m_parts;
    SnapshotBrowserViewState *m_browser;
    SnapshotListPaneState *m_list;
    DirectoryPaneState *m_pane;
    RestoreBarState *m_bar;
    InspectorPaneState *m_inspector;
    bool m_onScreen = false;
    std::optional<QString> m_selectedPath;
};

} // namespace halvet
