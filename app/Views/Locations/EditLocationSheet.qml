import QtQuick
import QtQuick.Layouts
import Halvet

// The edit-location sheet: header with the provider's badge, the stored-secret hint, the
// connection card, the key card and the footer, 580 × 530 points.
ColumnLayout {
    id: root

    required property EditLocationSheetState sheetState
    readonly property var texts: sheetState.texts

    implicitWidth: 580
    implicitHeight: 530
    spacing: 0

    RowLayout {
        spacing: 10
        Layout.margins: 16
        Layout.fillWidth: true

        SheetInitialFocusSuppressor {
            updateToken: root.sheetState.focusToken
            Layout.preferredWidth: 0
            Layout.preferredHeight: 0
        }
        ProviderBadgeView {
            preset: root.sheetState.preset
            size: "small"
        }
        TextLabel {
            text: root.texts.title
            color: Theme.primary
            font.pixelSize: Theme.title3Size
            font.weight: Theme.semiboldWeight
        }
        Item { Layout.fillWidth: true }
        SymbolButton {
            objectName: "sheetCloseButton"
            symbol: "xmark.circle.fill"
            onClicked: root.sheetState.close()
        }
    }

    Divider {}

    ScrollArea {
        id: scroll
        objectName: "sheetScroll"
        contentWidth: availableWidth
        contentHeight: content.implicitHeight + 36
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            id: content
            width: scroll.availableWidth - 36
            x: 18
            y: 18
            spacing: 14

            SheetErrorBanner {
                objectName: "storedSecretHint"
                message: root.sheetState.storedSecretHint
                tint: Theme.orange
                fillOpacity: 0.12
                Layout.fillWidth: true
            }

            LocationConnectionCard {
                formState: root.sheetState.form
                title: root.texts.presetName
                verdict: root.sheetState.testStatusMessage
                verdictIsSuccess: root.sheetState.testSuccess
                testText: root.texts.test
                cancelText: root.texts.testCancel
                testEnabled: root.sheetState.testEnabled
                testing: root.sheetState.isTesting
                Layout.fillWidth: true
                onTestRequested: root.sheetState.startConnectionTest()
                onCancelRequested: root.sheetState.cancelConnectionTest()
                onVerdictShown: verdict => scroll.ensureVisible(verdict)
            }

            EditLocationKeyCard {
                sheetState: root.sheetState
                Layout.fillWidth: true
            }
        }
    }

    // Why the last save failed, above the buttons that asked for it.
    SheetErrorBanner {
        objectName: "sheetError"
        message: root.sheetState.sheetError
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 10
        Layout.bottomMargin: 10
    }

    Divider {}

    RowLayout {
        spacing: 8
        Layout.margins: 16
        Layout.fillWidth: true

        // Why Save Changes is disabled, beside it whatever the form's scrolling.
        TextLabel {
            objectName: "saveBlockedReason"
            text: root.sheetState.saveBlockedReason
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "cancelButton"
            text: root.texts.cancel
            onClicked: root.sheetState.close()
        }
        ProminentButton {
            objectName: "saveButton"
            text: root.texts.save
            enabled: root.sheetState.saveEnabled
            onClicked: root.sheetState.save()
        }
    }

    // Return is the primary button, unless the field being typed in takes Return itself or the
    // alert is open (its own Return applies).
    readonly property Item focusedItem: Window.activeFocusItem
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.sheetState.saveEnabled && !root.sheetState.isConfirmingSave
                 && !(root.focusedItem && root.focusedItem.takesReturn === true)
        onActivated: root.sheetState.save()
    }

    DestructiveAlert {
        objectName: "saveConfirmAlert"
        visible: root.sheetState.isConfirmingSave
        title: root.sheetState.saveQuestion.title
        message: root.sheetState.saveQuestion.message
        lines: root.sheetState.saveQuestion.lines || []
        cancelText: root.texts.cancel
        confirmText: root.sheetState.saveQuestion.confirm
        onClosed: root.sheetState.closeSaveConfirmation()
        onConfirmed: root.sheetState.confirmSave()
    }
}
