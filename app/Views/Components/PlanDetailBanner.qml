import QtQuick
import QtQuick.Layouts
import Halvet

// One notice of the plan page: an optional symbol, a title over a detail (what to do) and, when
// given, the cause in restic's own words, and the banner's buttons (its own children) at the
// trailing edge, on a background tinted with its colour.
Panel {
    id: root

    property string symbol: ""
    property real symbolSize: Theme.bodySize + 2
    property color tint: Theme.orange
    property real fillOpacity: 0.1
    property real borderOpacity: 0
    property real rowSpacing: 10
    property real textSpacing: 2
    property string title: ""
    property string detail: ""
    property string cause: ""
    property bool detailSelectable: false
    property real radius: 10
    default property alias actions: actionRow.data

    padding: 12
    Layout.fillWidth: true

    background: Rectangle {
        radius: root.radius
        color: Theme.alpha(root.tint, root.fillOpacity)
        border.width: root.borderOpacity > 0 ? 1 : 0
        border.color: Theme.alpha(root.tint, root.borderOpacity)
    }

    contentItem: RowLayout {
        spacing: root.rowSpacing

        SymbolImage { visible: root.symbol.length > 0; symbol: root.symbol; tint: root.tint; size: root.symbolSize }
        ColumnLayout {
            spacing: root.textSpacing
            Layout.fillWidth: true
            TextLabel {
                text: root.title
                color: Theme.primary
                font.pixelSize: Theme.bodySize
                font.weight: Theme.semiboldWeight
                wrapMode: Text.Wrap
                balanced: true
                Layout.fillWidth: true
            }
            SelectableText {
                id: detailText
                // A text that cannot be copied keeps its paths whole where a space before them is free.
                text: root.detailSelectable ? root.detail : LineBalance.keepingPathsWhole(root.detail)
                visible: text.length > 0
                selectByMouse: root.detailSelectable
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                Layout.fillWidth: true
            }
            SelectableText {
                objectName: "bannerCause"
                text: root.cause
                visible: text.length > 0
                color: Theme.secondary
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.subheadlineSize
                wrapMode: Text.Wrap
                Layout.topMargin: 2
                Layout.fillWidth: true
            }
        }
        RowLayout { id: actionRow; spacing: 8 }
    }
}
