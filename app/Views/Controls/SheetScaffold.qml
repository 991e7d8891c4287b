import QtQuick
import QtQuick.Layouts
import Halvet

// The frame of a sheet: a header (padded 20 left and right, 14 top and bottom), a divider, the
// content (padded 20), a divider and a footer (padded like the header). A sheet without header or
// footer leaves them out with their divider.
ColumnLayout {
    id: root

    property alias header: headerPane.contentItem
    property alias content: contentPane.contentItem
    property alias footer: footerPane.contentItem
    property bool hasHeader: true
    property bool hasFooter: true

    spacing: 0

    Panel {
        id: headerPane
        visible: root.hasHeader
        background: null
        leftPadding: 20
        rightPadding: 20
        topPadding: 14
        bottomPadding: 14
        Layout.fillWidth: true
    }
    Divider { visible: root.hasHeader }
    Panel {
        id: contentPane
        background: null
        // Without header and footer the content is embedded in a page that has margins of its own.
        padding: root.hasHeader || root.hasFooter ? 20 : 0
        Layout.fillWidth: true
        Layout.fillHeight: true
    }
    Divider { visible: root.hasFooter }
    Panel {
        id: footerPane
        visible: root.hasFooter
        background: null
        leftPadding: 20
        rightPadding: 20
        topPadding: 14
        bottomPadding: 14
        Layout.fillWidth: true
    }
}
