import QtQuick
import QtQuick.Layouts
import Halvet

// The SFTP server's host keys as the last probe read them, with the probe button.
Rectangle {
    id: root

    required property ProviderFormFieldsViewState formState

    implicitHeight: row.implicitHeight + 16
    radius: 8
    color: Theme.alpha(Theme.primary, 0.04)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        TextLabel {
            objectName: "hostKeyText"
            text: root.formState.hostKeyText
            color: Theme.secondary
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.subheadlineSize
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        HelpPopoverButton {
            topic: "ssh_tofu"
        }
        SmallButton {
            objectName: "probeButton"
            text: root.formState.texts.probe
            enabled: root.formState.probeEnabled
            onClicked: root.formState.probeHost()
        }
    }
}
