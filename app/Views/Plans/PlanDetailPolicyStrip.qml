import QtQuick
import QtQuick.Layouts
import Halvet

// The plan page's policy strip: schedule, system guards and retention, each with Edit. One grid
// of two rows: the headers share the first whatever a value below wraps to, the values start on
// one line in the second; each Edit ends at its column's edge, beside the divider.
Card {
    id: root

    required property PlanDetailPolicyStripState stripState

    Layout.fillWidth: true

    GridLayout {
        anchors.fill: parent
        rows: 2
        columnSpacing: 14
        rowSpacing: 4

        // Column 2 × i holds the i-th policy, column 2 × i + 1 the divider after it.
        Repeater {
            model: Math.max(0, root.stripState.columns.length - 1)
            Rectangle {
                required property int index
                objectName: "policyDivider" + index
                color: Theme.separator
                implicitWidth: 1
                Layout.row: 0
                Layout.column: 2 * index + 1
                Layout.rowSpan: 2
                Layout.fillHeight: true
            }
        }

        Repeater {
            model: root.stripState.columns
            RowLayout {
                id: header
                required property int index
                required property var modelData
                spacing: 6
                Layout.row: 0
                Layout.column: 2 * index
                Layout.fillWidth: true
                Layout.preferredWidth: 1

                TextLabel {
                    objectName: "policyTitle" + header.index
                    text: header.modelData.title
                    color: Theme.secondary
                    font.pixelSize: Theme.subheadlineSize
                }
                HelpPopoverButton { visible: header.modelData.helpTopic.length > 0; topic: header.modelData.helpTopic }
                Item { Layout.fillWidth: true }
                PushButton {
                    objectName: "editPolicy" + header.index
                    text: root.stripState.editText
                    kind: "plain"
                    font.pixelSize: Theme.calloutSize
                    topPadding: 0; bottomPadding: 0
                    // The label ends at the column's edge; the hover fill reaches past it into
                    // the gap before the divider.
                    rightPadding: 0
                    rightInset: -leftPadding
                    Layout.preferredWidth: implicitContentWidth + leftPadding
                    onClicked: root.stripState.edit()
                }
            }
        }

        Repeater {
            model: root.stripState.columns
            TextLabel {
                required property int index
                required property var modelData
                objectName: "policyValue" + index
                // A list ("Sleep Guard · Metered Connection Pause") that must wrap starts a line
                // with an entry, not with its separator.
                text: LineBalance.breakingAtSeparators(modelData.value, font, width)
                color: Theme.primary
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                balanced: true
                Layout.row: 1
                Layout.column: 2 * index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
            }
        }
    }
}
