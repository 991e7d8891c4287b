import QtQuick
import Halvet

// The settings window's file-access guide or diagnostic-log sheet, whichever is open.
Sheet {
    id: sheet

    required property SettingsWindowContainer container
    readonly property string kind: container.sharedSheet

    visible: kind !== ""
    width: kind === "fdaGuide" ? 620 : 700
    height: kind === "diagnosticLogs" ? Math.max(460, Math.min(520, parent.height - 40)) : implicitHeight
    onDismissRequested: container.windowState.closeSheet()

    contentItem: Loader {
        sourceComponent: sheet.kind === "fdaGuide" ? fdaGuide : sheet.kind === "diagnosticLogs" ? diagnosticLogs : null
    }

    Component {
        id: fdaGuide
        FullDiskAccessGuideView { guideState: sheet.container.fdaGuide }
    }
    Component {
        id: diagnosticLogs
        DiagnosticLogsSheet { sheetState: sheet.container.diagnosticLogs }
    }
}
