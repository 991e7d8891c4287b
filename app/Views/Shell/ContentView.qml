import QtQuick
import QtQuick.Layouts
import Halvet

// The main window's root: the surface the view model names, and the one sheet over it.
Item {
    id: root

    required property ContentViewState viewState

    // Each surface is compiled and made when it first shows (a first start opens on the wizard,
    // and no surface shows before start-up has read which one to start with); the main window's
    // first frame waits for every file the window's own files name. The workspace is kept from
    // then on.
    Loader {
        readonly property bool shown: root.viewState.surface === "main"

        anchors.fill: parent
        visible: shown
        onShownChanged: if (shown) make()
        Component.onCompleted: if (shown) make()

        function make() {
            if (!item)
                setSource("WorkspaceView.qml", {viewState: root.viewState})
        }
    }

    Loader {
        anchors.fill: parent
        active: root.viewState.surface === "onboarding" && root.viewState.onboarding !== null
        Component.onCompleted: {
            const viewState = root.viewState
            setSource("../Onboarding/OnboardingWizardView.qml", {
                wizardState: Qt.binding(() => viewState.onboarding),
                stepHeld: Qt.binding(() => viewState.holdsDetailPage)
            })
        }
    }

    Loader {
        anchors.fill: parent
        active: root.viewState.surface === "restore"
        // The browser takes the keyboard, so that Space reaches it.
        onLoaded: item.forceActiveFocus()
        Component.onCompleted: {
            const browser = root.viewState.browser
            setSource("../Browser/SnapshotBrowserView.qml", {
                browserState: Qt.binding(() => browser.browser),
                listState: Qt.binding(() => browser.list),
                paneState: Qt.binding(() => browser.pane),
                barState: Qt.binding(() => browser.bar),
                inspectorState: Qt.binding(() => browser.inspector)
            })
        }
    }

    // The sheet is made when the first one is asked for, and kept for the next.
    Loader {
        readonly property bool asked: root.viewState.sheetKind !== ""

        onAskedChanged: if (asked) make()
        Component.onCompleted: if (asked) make()

        function make() {
            if (!item)
                setSource("SheetRouter.qml", {viewState: root.viewState})
        }
    }
}
