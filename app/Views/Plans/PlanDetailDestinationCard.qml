import QtQuick
import QtQuick.Layouts
import Halvet

// One destination of the plan page: badge, name and address, status pill, and a footer with the
// actions its status allows.
Panel {
    id: root

    required property var card
    required property PlanDetailFlowState flowState

    padding: 14
    opacity: card.opacity
    Layout.fillWidth: true
    background: Rectangle {
        radius: 12
        color: Theme.alpha(Theme.primary, 0.03)
        border.width: 1
        border.color: root.card.borderColor
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            id: headerRow
            // Beside the name while the name and a sentence's two lines keep their room; in a
            // narrow card the pill goes under them. Decided after the layout's pass that gave
            // the width: the new height asks it again then.
            property bool roomy: true
            readonly property real needed: badge.width + pill.implicitWidth + 2 * spacing + Math.max(name.implicitWidth, 150)
            function updateRoomy() { roomy = width <= 0 || width >= needed }
            onWidthChanged: Qt.callLater(updateRoomy)
            onNeededChanged: Qt.callLater(updateRoomy)
            spacing: 10
            ProviderBadgeView { id: badge; preset: root.card.preset; size: "medium" }
            // A column as tall as the lines it draws, centred beside the badge and the pill (a
            // column layout kept the room of the subtitle's second line, drawn or not).
            Column {
                id: nameColumn
                spacing: 2
                Layout.fillWidth: true
                Layout.preferredWidth: name.implicitWidth
                TextLabel { id: name; text: root.card.name; color: Theme.primary; font.pixelSize: Theme.bodySize; font.weight: Theme.semiboldWeight; elide: Text.ElideRight; width: parent.width }
                TextLabel {
                    text: root.card.subtitle
                    color: root.card.subtitleColor
                    font.family: root.card.subtitleMonospaced ? Theme.monospaceFamily : Qt.application.font.family
                    font.pixelSize: Theme.calloutSize
                    // An address loses its middle; a sentence ("Manual or scheduled when
                    // mounted") wraps instead.
                    elide: root.card.subtitleMonospaced ? Text.ElideMiddle : Text.ElideRight
                    wrapMode: root.card.subtitleMonospaced ? Text.NoWrap : Text.Wrap
                    balanced: !root.card.subtitleMonospaced
                    maximumLineCount: root.card.subtitleMonospaced ? 1 : 2
                    width: parent.width
                }
                // The pill under the name in a narrow card.
                StatusPill {
                    text: root.card.pillText
                    tint: root.card.pillColor
                    leftPadding: 9; rightPadding: 9
                    background: Rectangle {
                        radius: height / 2
                        color: root.card.pillFilled ? Theme.alpha(root.card.pillColor, 0.1) : "transparent"
                        border.width: root.card.pillOutlined ? 1 : 0
                        border.color: Theme.alpha(Theme.secondary, 0.3)
                    }
                    visible: !headerRow.roomy
                }
            }
            StatusPill {
                id: pill
                text: root.card.pillText
                tint: root.card.pillColor
                leftPadding: 9; rightPadding: 9
                background: Rectangle {
                    radius: height / 2
                    color: root.card.pillFilled ? Theme.alpha(root.card.pillColor, 0.1) : "transparent"
                    border.width: root.card.pillOutlined ? 1 : 0
                    border.color: Theme.alpha(Theme.secondary, 0.3)
                }
                visible: headerRow.roomy
            }
        }
        Divider {}
        RowLayout {
            TextLabel {
                text: root.card.footerText
                color: root.card.footerColor
                font.family: root.card.footerMonospaced ? Theme.monospaceFamily : Qt.application.font.family
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            PushButton {
                visible: root.card.action === "inspect"
                text: root.flowState.inspectText
                kind: "plain"
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.flowState.inspect(root.card.id)
            }
            PushButton {
                objectName: "restore:" + root.card.name
                visible: root.card.action === "inspect"
                text: root.flowState.restoreText
                kind: "plain"
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.flowState.restore(root.card.id)
            }
            PushButton {
                objectName: "fix:" + root.card.name
                visible: root.card.action !== "inspect"
                text: root.card.actionText
                kind: "plain"
                // The one action that addresses the problem reads as an action, in the accent
                // colour of the banner's button that does the same.
                foreground: Theme.accent
                font.pixelSize: Theme.calloutSize
                font.weight: Font.Medium
                onClicked: root.flowState.fix(root.card.id, root.card.action)
            }
        }
    }
}
