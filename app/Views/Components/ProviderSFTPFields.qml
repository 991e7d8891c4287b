import QtQuick
import QtQuick.Layouts
import Halvet

// The SFTP server: host and port, user and remote path, the address preview, the login method
// with the password or key file, and the host-key box.
ColumnLayout {
    id: root

    required property ProviderFormFieldsViewState formState
    readonly property var texts: formState.texts

    spacing: 10

    // The height of one line of a problem, which the problem line keeps while empty: a line in
    // the form's language with the quotes and brackets the problems use.
    TextLabel {
        id: lineMetrics
        visible: false
        text: root.texts.hostLabel + " (\"-\")"
        font: problem.font
        Layout.preferredHeight: 0
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        FieldRow {
            label: root.texts.hostLabel
            Layout.fillWidth: true
            TechnicalTextField {
                objectName: "hostField"
                text: root.formState.sftpHost
                placeholderText: root.texts.hostPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.sftpHost = text
            }
        }
        FieldRow {
            label: root.texts.portLabel
            Layout.preferredWidth: 76
            Layout.fillWidth: false
            TechnicalTextField {
                objectName: "portField"
                text: root.formState.sftpPort
                placeholderText: root.texts.portPlaceholder
                Layout.preferredWidth: 76
                onTextEdited: root.formState.sftpPort = text
            }
        }
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        FieldRow {
            label: root.texts.userLabel
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            TechnicalTextField {
                objectName: "userField"
                text: root.formState.sftpUser
                placeholderText: root.texts.userPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.sftpUser = text
            }
        }
        FieldRow {
            label: root.texts.remotePathLabel
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            TechnicalTextField {
                objectName: "remotePathField"
                text: root.formState.sftpPath
                placeholderText: root.texts.remotePathPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.sftpPath = text
            }
        }
    }

    // The one line under the server's fields: the first problem of the host, the port, the
    // login name or the key path (each names its field) or, while there is none, the address or
    // the fields it still needs.
    // It keeps its place while empty, so the fields below stay where they are as the user types,
    // and the rows above it keep the form's one gap.
    Item {
        Layout.fillWidth: true
        Layout.topMargin: -6
        implicitHeight: Math.max(problem.implicitHeight, addressLine.implicitHeight, lineMetrics.implicitHeight)

        TextLabel {
            id: problem
            objectName: "sftpProblem"
            visible: text.length > 0
            text: root.formState.sftpProblem
            color: Theme.red
            font.pixelSize: Theme.subheadlineSize
            wrapMode: Text.Wrap
            width: parent.width
        }
        AddressPreview {
            id: addressLine
            visible: !problem.visible && text.length > 0
            address: root.formState.targetURIPreview
            placeholder: root.formState.addressPlaceholder
            width: parent.width
        }
    }

    FieldRow {
        label: root.texts.authLabel
        Layout.fillWidth: true
        SegmentedPicker {
            objectName: "authPicker"
            titles: [root.texts.authKey, root.texts.authPassword]
            currentIndex: root.formState.sftpUsesPassword ? 1 : 0
            Layout.fillWidth: true
            onActivated: index => root.formState.sftpUsesPassword = index === 1
        }
    }

    FieldRow {
        visible: root.formState.sftpUsesPassword
        label: root.texts.passwordLabel
        Layout.fillWidth: true
        SecureField {
            objectName: "sftpPasswordField"
            text: root.formState.sftpPassword
            placeholderText: root.texts.passwordPlaceholder
            Layout.fillWidth: true
            onTextEdited: root.formState.sftpPassword = text
        }
    }

    FieldRow {
        visible: !root.formState.sftpUsesPassword
        label: root.texts.keyPathLabel
        Layout.fillWidth: true
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            TechnicalTextField {
                objectName: "keyPathField"
                text: root.formState.sftpKeyPath
                placeholderText: root.texts.keyPathPlaceholder
                Layout.fillWidth: true
                onTextEdited: root.formState.sftpKeyPath = text
            }
            PushButton {
                objectName: "selectKey"
                text: root.texts.selectKey
                onClicked: root.formState.selectKey()
            }
        }
    }

    HostKeyBox {
        formState: root.formState
        Layout.fillWidth: true
    }
}
