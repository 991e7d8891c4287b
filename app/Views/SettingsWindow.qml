import QtQuick
import QtQuick.Controls
import Halvet

// The settings window ("settings"), titled in the current language. Its pages come with the
// settings screens; until then it shows its title.
AppWindow {
    id: window

    required property RootContainerState root

    objectName: "settings"
    title: root.settingsWindowTitle
    localeName: root.localeName
    width: 760
    height: 560

    PlaceholderPane {
        anchors.fill: parent
        title: window.root.settingsWindowTitle
    }
}
