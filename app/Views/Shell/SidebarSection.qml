import QtQuick
import QtQuick.Layouts
import Halvet

// One section of the sidebar: its header with the add button, then its rows or its empty text.
ColumnLayout {
    id: root

    required property string title
    required property string actionText
    required property string emptyText
    required property var rows
    // The rows as a model that changes them in place.
    required property VariantRowsModel rowModel
    property bool locations: false
    property bool actionEnabled: true
    property string actionBlockedReason: ""

    signal actionTriggered()
    signal rowClicked(string id)

    spacing: 6

    SectionHeader {
        title: root.title
        actionText: root.actionText
        actionEnabled: root.actionEnabled
        actionBlockedReason: root.actionBlockedReason
        onActionTriggered: root.actionTriggered()
        Layout.fillWidth: true
        Layout.leftMargin: 6
        Layout.rightMargin: 6
    }

    TextLabel {
        visible: root.rows.length === 0
        text: root.emptyText
        color: Theme.secondary
        font.pixelSize: Theme.calloutSize
        Layout.leftMargin: 8
        Layout.rightMargin: 8
    }

    Repeater {
        model: root.rowModel

        SidebarRow {
            required property var modelData
            row: modelData
            isLocation: root.locations
            onClicked: root.rowClicked(modelData.id)
            Layout.fillWidth: true
        }
    }
}
