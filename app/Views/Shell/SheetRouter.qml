import QtQuick
import QtQuick.Controls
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

    contentItem: Loader {
        objectName: "sheetContent"
        sourceComponent: sheet.kind === "fdaGuide" ? fdaGuide
                       : sheet.kind === "diagnosticLogs" ? diagnosticLogs
                       : sheet.kind === "planEditor" ? planEditor
                       : sheet.kind === "addLocation" ? addLocation
                       : sheet.kind === "editLocation" ? editLocation
                       : null
    }

    Component {
        id: fdaGuide
        FullDiskAccessGuideView { guideState: sheet.viewState.fdaGuide }
    }
    Component {
        id: diagnosticLogs
        DiagnosticLogsSheet { sheetState: sheet.viewState.diagnosticLogs }
    }
    Component {
        id: planEditor
        PlanEditorSheet { sheetState: sheet.viewState.planEditor }
    }
    Component {
        id: addLocation
        AddRepositorySheet { sheetState: sheet.viewState.addLocationSheet }
    }
    Component {
        id: editLocation
        EditLocationSheet { sheetState: sheet.viewState.editLocationSheet }
    }
}
