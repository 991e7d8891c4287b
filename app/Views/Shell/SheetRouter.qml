import QtQuick
import QtQuick.Layouts
import Halvet

// The one sheet over the main window, chosen by the view model's active sheet.
Sheet {
    id: sheet

    required property ContentViewState viewState
    readonly property string kind: viewState.sheetKind

    visible: kind !== ""
    width: kind === "fdaGuide" ? 620 : kind === "diagnosticLogs" ? 700 : kind === "planEditor" ? 640
         : kind === "addLocation" ? 660 : kind === "editLocation" ? 580 : 560
    height: kind === "diagnosticLogs" ? Math.max(460, Math.min(520, parent.height - 40))
          : kind === "planEditor" ? Math.min(640, parent.height - 40)
          : kind === "addLocation" || kind === "editLocation" ? Math.min(implicitHeight, parent.height - 40)
          : implicitHeight
    onDismissRequested: viewState.dismissSheet()

    // Each sheet's screen is compiled when it is first asked for: the main window's first frame
    // waits for every file the window's own files name.
    contentItem: Loader {
        objectName: "sheetContent"

        readonly property string kind: sheet.kind

        onKindChanged: show()
        Component.onCompleted: show()

        function show() {
            const viewState = sheet.viewState
            if (kind === "fdaGuide")
                setSource("../Components/FullDiskAccessGuideView.qml", {guideState: Qt.binding(() => viewState.fdaGuide)})
            else if (kind === "diagnosticLogs")
                setSource("../Components/DiagnosticLogsSheet.qml", {sheetState: Qt.binding(() => viewState.diagnosticLogs)})
            else if (kind === "planEditor")
                setSource("../Plans/PlanEditorSheet.qml", {sheetState: Qt.binding(() => viewState.planEditor)})
            else if (kind === "addLocation")
                setSource("../Locations/AddRepositorySheet.qml", {sheetState: Qt.binding(() => viewState.addLocationSheet)})
            else if (kind === "editLocation")
                setSource("../Locations/EditLocationSheet.qml", {sheetState: Qt.binding(() => viewState.editLocationSheet)})
            else
                source = ""
        }
    }
}
