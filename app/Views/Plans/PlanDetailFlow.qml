import QtQuick
import QtQuick.Layouts
import Halvet

// The plan page's flow: the sources with the exclusion summary, an arrow, and the destination
// cards.
//
// The two columns are placed by bindings, not by a row layout: a layout sets its items' widths
// while it arranges them and does not hear the sources card grow when its empty-state text then
// wraps to a second line, so the card came out a line short.
Item {
    id: root

    required property PlanDetailFlowState flowState

    readonly property real spacing: 14
    readonly property real columnWidth: (width - arrow.implicitWidth - 2 * spacing) / 2

    implicitHeight: Math.max(sourcesCard.implicitHeight, targets.implicitHeight)

    Card {
        id: sourcesCard
        width: root.columnWidth
        padding: 16
        implicitHeight: sources.implicitHeight + topPadding + bottomPadding

        Column {
            id: sources
            width: parent.width
            spacing: 12
            RowLayout {
                width: sources.width
                TextLabel { text: root.flowState.sourcesTitle; color: Theme.secondary; font.pixelSize: Theme.calloutSize; font.weight: Theme.semiboldWeight }
                Item { Layout.fillWidth: true }
                TextLabel { text: root.flowState.sourceCountText; color: Theme.secondary; font.pixelSize: Theme.calloutSize }
            }
            TextLabel {
                visible: root.flowState.sourceRows.length === 0
                text: root.flowState.noSourcesText
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                balanced: true
                topPadding: 8
                bottomPadding: 8
                width: sources.width
            }
            ColumnLayout {
                visible: root.flowState.sourceRows.length > 0
                spacing: 6
                width: sources.width
                Repeater {
                    model: root.flowState.sourceRows
                    Panel {
                        id: source
                        required property var modelData
                        leftPadding: 10; rightPadding: 10; topPadding: 8; bottomPadding: 8
                        Layout.fillWidth: true
                        background: Rectangle {
                            radius: 8
                            color: Theme.controlBackground
                            border.width: 1
                            border.color: Theme.alpha(Theme.primary, 0.08)
                        }
                        contentItem: RowLayout {
                            spacing: 8
                            Item {
                                implicitWidth: 16
                                implicitHeight: 16
                                SymbolImage { anchors.centerIn: parent; symbol: source.modelData.symbol; tint: Theme.accent; size: 14 }
                            }
                            // The path takes the room it needs first; where a link leads gets what is left.
                            TextLabel {
                                text: source.modelData.path
                                color: Theme.primary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: Theme.bodySize
                                elide: Text.ElideMiddle
                                Layout.fillWidth: true
                                Layout.maximumWidth: Math.ceil(implicitWidth) + 1
                            }
                            TextLabel {
                                objectName: "linkTarget:" + source.modelData.path
                                text: source.modelData.linkTarget
                                Layout.preferredWidth: 0
                                color: Theme.secondary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: Theme.calloutSize
                                elide: Text.ElideMiddle
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
            Divider { width: sources.width }
            RowLayout {
                width: sources.width
                // A narrow card wraps the summary rather than cut it.
                TextLabel { text: root.flowState.exclusionSummary; color: Theme.secondary; font.pixelSize: Theme.calloutSize; wrapMode: Text.Wrap; balanced: true; Layout.fillWidth: true }
                PushButton { objectName: "excludes"; text: root.flowState.excludesText; kind: "plain"; font.pixelSize: Theme.calloutSize; font.weight: Font.Medium; onClicked: root.flowState.editExcludes() }
            }
        }
    }

    TextLabel {
        id: arrow
        x: sourcesCard.width + root.spacing
        y: 54
        text: root.flowState.arrowText
        color: Theme.secondary
        font.family: Theme.monospaceFamily
        font.pixelSize: Theme.calloutSize
    }

    ColumnLayout {
        id: targets
        x: arrow.x + arrow.implicitWidth + root.spacing
        width: root.columnWidth
        spacing: 10

        RowLayout {
            TextLabel { text: root.flowState.targetsTitle; color: Theme.secondary; font.pixelSize: Theme.calloutSize; font.weight: Theme.semiboldWeight }
            Item { Layout.fillWidth: true }
            PushButton { objectName: "addCopy"; text: root.flowState.addCopyText; kind: "plain"; font.pixelSize: Theme.calloutSize; font.weight: Font.Medium; onClicked: root.flowState.addCopy() }
        }
        Card {
            visible: root.flowState.showsNoDestinations
            Layout.fillWidth: true
            TextLabel {
                objectName: "noDestinations"
                width: parent.width
                text: root.flowState.noDestinationsText
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                balanced: true
            }
        }
        Repeater {
            model: root.flowState.cardModel
            PlanDetailDestinationCard {
                required property var modelData
                card: modelData
                flowState: root.flowState
            }
        }
    }
}
