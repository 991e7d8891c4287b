import QtQuick
import QtQuick.Layouts
import Halvet

// The workspace: the sidebar and, beside it, the page of what it selects.
RowLayout {
    id: root

    required property ContentViewState viewState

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
    // The pages are compiled when first shown.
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
