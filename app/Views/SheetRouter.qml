import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The one sheet over the main window, chosen by the view model's active sheet. The sheets of the
// plan screens are placeholders until those screens exist.
Sheet {
    id: sheet

    required property ContentViewState viewState
    readonly property string kind: viewState.sheetKind

    visible: kind !== ""
    width: kind === "fdaGuide" ? 620 : kind === "diagnosticLogs" ? 700 : kind === "addLocation" ? 660 : kind === "editLocation" ? 580 : 560
    height: kind === "diagnosticLogs" ? Math.max(460, Math.min(520, parent.height - 40))
          : kind === "addLocation" || kind === "editLocation" ? Math.min(implicitHeight, parent.height - 40)
          : implicitHeight
    onDismissRequested: viewState.dismissSheet()

    contentItem: Loader {
        sourceComponent: sheet.kind === "fdaGuide" ? fdaGuide
                       : sheet.kind === "diagnosticLogs" ? diagnosticLogs
                       : sheet.kind === "addLocation" ? addLocation
                       : sheet.kind === "editLocation" ? editLocation
                       : sheet.kind !== "" ? placeholder : null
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
        id: addLocation
        AddRepositorySheet { sheetState: sheet.viewState.addLocationSheet }
    }
    Component {
        id: editLocation
        EditLocationSheet { sheetState: sheet.viewState.editLocationSheet }
    }
    Component {
        id: placeholder
        SheetScaffold {
            hasFooter: false
            header: SheetHeader {
                title: sheet.kind
                onCloseRequested: sheet.viewState.closeSheet()
            }
            content: Item { implicitHeight: 200 }
        }
    }
}
