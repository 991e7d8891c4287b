import QtQuick
import QtQuick.Layouts
import Halvet

// The local folder or drive: its path with a folder panel, the screen's warning about it, and
// the auto-backup switch for a folder on a removable drive.
ColumnLayout {
    id: root

    required property ProviderFormFieldsViewState formState
    readonly property var texts: formState.texts

    spacing: 10

    FieldRow {
        label: root.texts.localPathLabel
        Layout.fillWidth: true

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            TechnicalTextField {
                objectName: "localPathField"
                text: root.formState.localPath
                placeholderText: root.texts.localPathPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.localPath = text
            }
            PushButton {
                objectName: "browseButton"
                text: root.texts.browse
                onClicked: root.formState.browseLocalFolder()
            }
        }
    }

    // The drive's row always takes its room: for a path off a removable drive it shows switched
    // off and disabled, saying where it is offered, so that the room is never a hole. The warning
    // about the path shows in that room while the row is off: the controls below stay where they
    // are as the path is typed into the drive's folder or a backed-up folder and out of it. Only a
    // path that has both needs more room.
    Item {
        Layout.topMargin: 2
        Layout.fillWidth: true
        implicitHeight: Math.max(autoBackupRow.implicitHeight,
                                 warning.visible ? warning.implicitHeight + (autoBackupRow.available ? 6 + autoBackupRow.implicitHeight : 0) : 0)

        TextLabel {
            id: warning
            objectName: "localPathWarning"
            visible: text.length > 0
            text: root.formState.localPathWarning
            color: Theme.orange
            font.pixelSize: Theme.subheadlineSize
            wrapMode: Text.Wrap
            width: parent.width
        }

        RowLayout {
            id: autoBackupRow
            y: warning.visible ? warning.implicitHeight + 6 : 0
            objectName: "autoBackupRow"
            // Used only for a folder on a removable drive.
            readonly property bool available: root.formState.autoBackupRowVisible
            visible: available || !warning.visible
            enabled: available
            spacing: 8
            width: parent.width

            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true

                TextLabel {
                    text: root.texts.autoBackupTitle
                    color: autoBackupRow.available ? Theme.primary : Theme.secondary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                TextLabel {
                    objectName: "autoBackupSubtitle"
                    text: root.formState.autoBackupSubtitle
                    color: Theme.secondary
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            ToggleSwitch {
                objectName: "autoBackupSwitch"
                checked: root.formState.autoBackupShownOn
                onToggled: root.formState.autoBackupOnMount = checked
            }
        }
    }
}
