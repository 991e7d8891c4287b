#pragma once

#include "Views/Browser/DirectoryPaneState.h"
#include "Views/Browser/InspectorPaneState.h"
#include "Views/Browser/RestoreBarState.h"
#include "Views/Browser/SnapshotBrowserScreenState.h"
#include "Views/Browser/SnapshotBrowserViewState.h"
#include "Views/Browser/SnapshotListPaneState.h"

#include <QObject>
#include <QVariantMap>

namespace halvet::test {

// The snapshot browser's five states filled with a sample location, snapshots, folder and
// versions, in one of the situations the screen can be in, for view tests and screenshots.
class SnapshotBrowserGallery : public QObject
{
public:
    enum class Scene {
        unmounted,
        credentialsIncomplete,
        loading,
        connectionError,
        noSnapshots,
        folder,     // a folder with a file selected, its versions and ticks
        restoring,  // a restore running, a folder selected, the error banner of an earlier failure
        searching,  // search results with their paths, a file whose versions are being listed
        restored,   // a folder restored, with the bar that shows where it went
        nothingSelected, // a folder listed, nothing selected in it
    };

    SnapshotBrowserGallery(Scene scene, AppLanguage language, QObject *parent = nullptr);

    // The window text that shows the browser over these states, and its initial properties.
    static const char *windowQml();
    QVariantMap properties() const;
    // The same initial properties over the real screen's states.
    static QVariantMap propertiesOf(const SnapshotBrowserScreenState &screen);

    SnapshotBrowserViewState browser;
    SnapshotListPaneState list;
    DirectoryPaneState pane;
    RestoreBarState bar;
    InspectorPaneState inspector;
};

} // namespace halvet::test
