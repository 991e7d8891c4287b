import QtQuick
import QtQuick.Layouts
import Halvet

// The fields of the storage-location form for the draft's preset: the display name, then the
// local, SFTP or S3 group. Everything the user types goes into the form state at once.
ColumnLayout {
    id: root

    required property ProviderFormFieldsViewState formState
    readonly property var texts: formState.texts

    spacing: 10

    FieldRow {
        label: root.texts.displayNameLabel
        Layout.fillWidth: true

        TextEntry {
            objectName: "displayNameField"
            text: root.formState.displayName
            placeholderText: root.texts.displayNamePlaceholder
            font.pixelSize: Theme.bodySize
            Layout.fillWidth: true
            onTextEdited: root.formState.displayName = text
        }
    }

    ProviderLocalFields {
        visible: root.formState.group === "local"
        formState: root.formState
        Layout.fillWidth: true
    }

    ProviderSFTPFields {
        visible: root.formState.group === "sftp"
        formState: root.formState
        Layout.fillWidth: true
    }

    ProviderS3Fields {
        visible: root.formState.group === "s3"
        formState: root.formState
        Layout.fillWidth: true
    }
}
