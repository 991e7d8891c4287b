import QtQuick
import QtQuick.Controls
import Halvet

// The main window ("main"): the content view at a minimum of 920 by 590 points, and the
// application's commands as keyboard shortcuts.
AppWindow {
    id: window

    required property RootContainerState root
    required property ContentViewState content

    objectName: "main"
    title: root.mainWindowTitle
    localeName: root.localeName
    width: 1120
    height: 700
    minimumWidth: 920
    minimumHeight: 590

    Shortcut {
        sequence: "Ctrl+,"
        onActivated: window.root.openSettings()
    }
    Shortcut {
        sequences: [StandardKey.Quit]
        onActivated: window.root.quit()
    }

    ContentView {
        anchors.fill: parent
        viewState: window.content
    }
}
