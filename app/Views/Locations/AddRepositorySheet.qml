import QtQuick
import QtQuick.Layouts
import Halvet

// The add-location sheet: header, mode bar, provider tiles, connection card, key section and
// footer, 660 × 660 points.
ColumnLayout {
    id: root

    required property AddRepositorySheetState sheetState
    readonly property var texts: sheetState.texts

    implicitWidth: 660
    implicitHeight: 660
    spacing: 0

    RowLayout {
        spacing: 8
        Layout.margins: 16
        Layout.fillWidth: true

        SheetInitialFocusSuppressor {
            updateToken: root.sheetState.focusToken
            Layout.preferredWidth: 0
            Layout.preferredHeight: 0
        }
        TextLabel {
            text: root.texts.title
            color: Theme.primary
            font.pixelSize: Theme.title3Size
            font.weight: Theme.semiboldWeight
        }
        TextLabel {
            text: root.texts.badge
            color: Theme.green
            font.pixelSize: Theme.subheadlineSize
            font.weight: Font.Medium
            leftPadding: 9
            rightPadding: 9
            topPadding: 2
            bottomPadding: 2
            background: Rectangle { radius: height / 2; color: Theme.alpha(Theme.green, 0.14) }
        }
        Item { Layout.fillWidth: true }
        SymbolButton {
            objectName: "sheetCloseButton"
            symbol: "xmark.circle.fill"
            onClicked: root.sheetState.cancelAndReturn()
        }
    }

    // After a test: the verdict with the card's whole header row (its Test Connection button).
    // When the footer asks for the key's confirmation, its box comes into view too, as far as
    // that header stays in sight; where both do not fit, the header goes out of sight whole and
    // the key's card shows whole with its box: no card is left cut under the title.
    function revealAfterTest() {
        scroll.revealRoom = 0
        const header = connectionCard.headerRow
        const box = keySection.confirmationBox
        scroll.ensureVisible(header)
        if (!root.sheetState.asksForKeyConfirmationAfterTest)
            return
        scroll.ensureVisible(box, header)
        if (scroll.shows(box))
            return
        const flickable = scroll.contentItem
        const pastHeader = header.mapToItem(flickable.contentItem, 0, header.height).y + content.spacing / 2
        const boxInSight = box.mapToItem(flickable.contentItem, 0, box.height).y + 16 - flickable.height
        const target = Math.max(pastHeader, boxInSight)
        scroll.revealRoom = Math.max(0, target - (flickable.contentHeight - flickable.height))
        flickable.contentY = target
    }

    Divider {}

    ScrollArea {
        id: scroll
        objectName: "sheetScroll"
        contentWidth: availableWidth
        // Room under the form while a verdict's header was scrolled out of sight whole (see
        // revealAfterTest).
        property real revealRoom: 0
        contentHeight: content.implicitHeight + 36 + revealRoom
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            id: content
            width: scroll.availableWidth - 36
            x: 18
            y: 18
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                TextLabel {
                    text: root.texts.subtitle
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                SegmentedPicker {
                    objectName: "modePicker"
                    titles: [root.texts.modeInitialize, root.texts.modeImport]
                    currentIndex: root.sheetState.mode === "importExisting" ? 1 : 0
                    Layout.preferredWidth: Math.max(240, implicitWidth)
                    onActivated: index => root.sheetState.mode = index === 1 ? "importExisting" : "initialize"
                }
            }

            ProviderTileGrid {
                tiles: root.sheetState.tiles
                Layout.fillWidth: true
                onPicked: preset => root.sheetState.pickPreset(preset)
            }

            LocationConnectionCard {
                id: connectionCard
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
                onVerdictShown: root.revealAfterTest()
            }

            AddRepositoryKeySection {
                id: keySection
                sheetState: root.sheetState
                Layout.fillWidth: true
                onAutofillRequested: root.sheetState.chooseRecoveryKit()
            }
        }
    }

    // The repository an import named is in the list already: a notice, above the button that
    // now closes the sheet.
    SheetErrorBanner {
        objectName: "sheetNotice"
        message: root.sheetState.sheetNotice
        tint: Theme.blue
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 10
        Layout.bottomMargin: 10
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

        // Why the primary button is disabled, beside it whatever the form's scrolling.
        TextLabel {
            objectName: "submitBlockedReason"
            text: root.sheetState.submitBlockedReason
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "cancelButton"
            // Once the primary button closes the sheet, it alone does.
            visible: !root.sheetState.offersClose
            text: root.texts.cancel
            onClicked: root.sheetState.cancelAndReturn()
        }
        Spinner {
            visible: root.sheetState.isSubmitting
            running: visible
            padding: 0
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.leftMargin: 6
            Layout.rightMargin: 6
        }
        ProminentButton {
            objectName: "submitButton"
            text: root.texts.submit
            enabled: root.sheetState.submitEnabled
            onClicked: root.sheetState.submit()
        }
    }

    // Return is the primary button, unless the field being typed in takes Return itself.
    readonly property Item focusedItem: Window.activeFocusItem
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.sheetState.submitEnabled && !(root.focusedItem && root.focusedItem.takesReturn === true)
        onActivated: root.sheetState.submit()
    }
}
