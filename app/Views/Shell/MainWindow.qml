import QtQuick
import QtQuick.Templates as T
import Halvet

// The main window ("main"): the content view at a minimum of 920 by 590 points under a header bar
// that names the application and whose menu button holds its commands, which are keyboard
// shortcuts too.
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
    minimumHeight: 590 + header.height

    Shortcut {
        id: settingsShortcut
        sequence: window.root.settingsShortcut
        onActivated: window.root.openSettings()
    }
    Shortcut {
        id: quitShortcut
        sequence: window.root.quitShortcut
        onActivated: window.root.quit()
    }

    // The application's header bar: its name at the leading edge, above the sidebar's titles, and
    // the menu button at the trailing one.
    header: Rectangle {
        implicitHeight: 38
        color: Theme.sidebarBackground

        TextLabel {
            objectName: "headerTitle"
            text: window.root.mainWindowTitle
            color: Theme.primary
            font.pixelSize: Theme.bodySize
            font.weight: Theme.semiboldWeight
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.verticalCenter: parent.verticalCenter
        }
        SymbolButton {
            id: menuButton
            objectName: "appMenuButton"
            symbol: "line.3.horizontal"
            tint: Theme.primary
            size: Theme.title3Size
            Accessible.name: window.root.menuButtonText
            T.ToolTip.text: window.root.menuButtonText
            // Not over the menu it opened, whose first entry's keys it would cover.
            T.ToolTip.visible: hovered && !(appMenu.item && appMenu.item.visible)
            T.ToolTip.delay: 600
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: {
                if (!appMenu.item)
                    appMenu.setSource("AppMenu.qml", {
                        root: window.root,
                        button: menuButton,
                        settingsKeys: Qt.binding(() => settingsShortcut.nativeText),
                        quitKeys: Qt.binding(() => quitShortcut.nativeText)
                    })
                appMenu.item.open()
            }

            // The menu is compiled and made when it first opens.
            Loader {
                id: appMenu
            }
        }
        Divider {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    ContentView {
        anchors.fill: parent
        viewState: window.content
    }

    // While Halvet quits, its work ends before the window goes; nothing takes input meanwhile.
    Rectangle {
        objectName: "stoppingOverlay"
        anchors.fill: parent
        visible: window.root.isStopping
        color: Theme.windowBackground
        opacity: 0.92

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }
        // The work may take a few seconds to end: a turning spinner says the window still lives.
        Column {
            anchors.centerIn: parent
            spacing: 12
            Spinner {
                objectName: "stoppingSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                running: window.root.isStopping
                padding: 0
                width: 28
                height: 28
            }
            TextLabel {
                objectName: "stoppingText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: window.root.stoppingText
                color: Theme.primary
                font.pixelSize: Theme.headlineSize
                font.weight: Theme.semiboldWeight
            }
        }
    }
}
