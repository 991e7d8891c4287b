import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The main window's root: the surface the view model names, and the one sheet over it.
Item {
    id: root

    required property ContentViewState viewState

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: root.viewState.surface === "main"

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
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: root.viewState.detailKind === "welcome" ? welcomePane
                           : root.viewState.detailKind === "plan" ? planPage
                           : root.viewState.detailKind === "location" && root.viewState.locationPage ? locationPage
                           : null
        }
    }

    Loader {
        anchors.fill: parent
        active: root.viewState.surface === "onboarding" && root.viewState.onboarding !== null
        sourceComponent: OnboardingWizardView { wizardState: root.viewState.onboarding }
    }

    Loader {
        anchors.fill: parent
        active: root.viewState.surface === "restore"
        // The browser takes the keyboard, so that Space reaches it.
        onLoaded: item.forceActiveFocus()
        sourceComponent: SnapshotBrowserView {
            browserState: root.viewState.browser.browser
            listState: root.viewState.browser.list
            paneState: root.viewState.browser.pane
            barState: root.viewState.browser.bar
            inspectorState: root.viewState.browser.inspector
        }
    }

    Component {
        id: welcomePane
        WelcomePane { viewState: root.viewState }
    }
    Component {
        id: planPage
        PlanDetailView { pageState: root.viewState.planPage }
    }
    Component {
        id: locationPage
        LocationDetailView { pageState: root.viewState.locationPage }
    }

    SheetRouter {
        viewState: root.viewState
    }
}
