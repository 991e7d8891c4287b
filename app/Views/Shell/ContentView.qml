import QtQuick
import QtQuick.Layouts
import Halvet

// The main window's root: the surface the view model names, and the one sheet over it.
Item {
    id: root

    required property ContentViewState viewState

    // The workspace is made when it first shows (a first start opens on the wizard, and no
    // surface shows before start-up has read which one to start with), and kept from then on.
    Loader {
        readonly property bool shown: root.viewState.surface === "main"

        anchors.fill: parent
        active: false
        visible: shown
        onShownChanged: if (shown) active = true
        Component.onCompleted: if (shown) active = true
        sourceComponent: RowLayout {
            spacing: 0

            Sidebar {
                sidebarState: root.viewState.sidebar
                Layout.fillHeight: true
                Layout.preferredWidth: 264
                Layout.minimumWidth: 244
                Layout.maximumWidth: 320
            }
            Rectangle {
                color: Theme.separator
                Layout.fillHeight: true
                Layout.preferredWidth: 1
            }
            // The pages, the onboarding and the browser are compiled when first shown: the main
            // window's first frame waits for every file the window's own files name.
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true

                readonly property string page: root.viewState.detailKind === "welcome" ? "welcome"
                                             : root.viewState.detailKind === "plan" ? "plan"
                                             : root.viewState.detailKind === "location" && root.viewState.locationPage ? "location"
                                             : ""

                onPageChanged: show()
                Component.onCompleted: show()

                function show() {
                    const viewState = root.viewState
                    if (page === "welcome")
                        setSource("WelcomePane.qml", {viewState: viewState})
                    else if (page === "plan")
                        setSource("../Plans/PlanDetailView.qml", {pageState: Qt.binding(() => viewState.planPage)})
                    else if (page === "location")
                        setSource("../Locations/LocationDetailView.qml", {pageState: Qt.binding(() => viewState.locationPage)})
                    else
                        source = ""
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.viewState.surface === "onboarding" && root.viewState.onboarding !== null
        Component.onCompleted: {
            const viewState = root.viewState
            setSource("../Onboarding/OnboardingWizardView.qml", {wizardState: Qt.binding(() => viewState.onboarding)})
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

        active: false
        onAskedChanged: if (asked) active = true
        Component.onCompleted: if (asked) active = true
        sourceComponent: SheetRouter {
            viewState: root.viewState
        }
    }
}
