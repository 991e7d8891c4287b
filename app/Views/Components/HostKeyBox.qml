import QtQuick
import QtQuick.Layouts
import Halvet

// The SFTP server's host keys as the last probe read them (or as the location pinned them), each
// with its SHA256 fingerprint beside it (above the key), with the probe button; under them what a probe found
// changed since the keys were pinned.
Rectangle {
    id: root

    required property ProviderFormFieldsViewState formState

    implicitHeight: column.implicitHeight + 16
    radius: 8
    color: Theme.alpha(Theme.primary, 0.04)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            // The keys' heading, or why the box holds no keys.
            TextLabel {
                objectName: "hostKeysHeading"
                visible: text !== ""
                text: root.formState.hostKeysHeading
                color: Theme.secondary
                font.pixelSize: Theme.subheadlineSize
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            TextLabel {
                objectName: "hostKeyText"
                visible: text !== ""
                text: root.formState.hostKeyText
                color: Theme.secondary
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.subheadlineSize
                // As many lines as it needs: a line limit would have the row keep the room of
                // that many lines, and one line would sit above the probe button's centre.
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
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
        Repeater {
            model: root.formState.hostKeys
            ColumnLayout {
                id: keyRow
                required property var modelData
                spacing: 0
                Layout.fillWidth: true

                TextLabel {
                    objectName: "hostKeyFingerprint"
                    text: keyRow.modelData.fingerprint
                    color: Theme.primary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.subheadlineSize
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                TextLabel {
                    objectName: "hostKeyLine"
                    text: keyRow.modelData.key
                    color: Theme.secondary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: Theme.subheadlineSize
                    // The key's type and its ends stay; the fingerprint above is what to compare.
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
            }
        }
        TextLabel {
            objectName: "hostKeyChange"
            visible: text !== ""
            text: root.formState.hostKeyChange
            color: Theme.orange
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            Layout.fillWidth: true
        }
    }
}
