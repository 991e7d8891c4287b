import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Halvet

// The one sheet over the main window, chosen by the view model's active sheet. The sheets of the
// location and plan screens are placeholders until those screens exist.
Sheet {
    id: sheet

    required property ContentViewState viewState
    readonly property string kind: viewState.sheetKind

    visible: kind !== ""
    width: kind === "fdaGuide" ? 620 : kind === "diagnosticLogs" ? 700 : kind === "planEditor" ? 640 : 560
    height: kind === "diagnosticLogs" ? Math.max(460, Math.min(520, parent.height - 40))
          : kind === "planEditor" ? 570
          : implicitHeight
    onDismissRequested: viewState.closeSheet()

    contentItem: Loader {
        sourceComponent: sheet.kind === "fdaGuide" ? fdaGuide
                       : sheet.kind === "diagnosticLogs" ? diagnosticLogs
                       : sheet.kind === "planEditor" ? planEditor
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
        id: planEditor
        PlanEditorSheet { sheetState: sheet.viewState.planEditor }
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
