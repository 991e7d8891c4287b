import QtQuick
import QtQuick.Layouts
import Halvet

// The generated master key, selectable, with Regenerate and Copy Key.
ColumnLayout {
    id: root

    required property AddRepositorySheetState sheetState
    readonly property KeyDraft keyDraft: sheetState.key

    spacing: 6

    Rectangle {
        radius: 8
        color: Theme.textBackground
        border.width: 1
        border.color: Theme.alpha(Theme.primary, 0.1)
        implicitHeight: keyText.implicitHeight
        Layout.fillWidth: true

        TextEdit {
            id: keyText
            objectName: "generatedKey"
            width: parent.width
            padding: 10
            readOnly: true
            selectByMouse: true
            text: root.keyDraft.masterKey
            color: Theme.primary
            selectionColor: Theme.controlColors.highlight
            selectedTextColor: Theme.controlColors.highlightedText
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.calloutSize
            wrapMode: TextEdit.WrapAnywhere
        }
    }

    RowLayout {
        spacing: 8
        SmallButton {
            objectName: "regenerateButton"
            text: root.sheetState.texts.regenerate
            onClicked: root.keyDraft.regenerate()
        }
        SmallButton {
            objectName: "copyKeyButton"
            text: root.sheetState.texts.copyKey
            onClicked: root.keyDraft.copyKey()
        }
    }
}
