import QtQuick
import QtQuick.Templates as T
import Halvet

// The content of our buttons, list rows and menu entries: a symbol and a text side by side,
// vertically centred. The text is drawn as written, never read as markup: a label may carry the
// name of a file, a folder or a location.
Item {
    id: root

    property string text
    property font font
    property color color
    property url iconSource
    property real iconWidth: 0
    property real iconHeight: 0
    property color iconColor: "transparent"
    property real spacing: 0
    property bool mirrored: false
    property int display: T.AbstractButton.TextBesideIcon
    // Where the pair sits across the item: Qt.AlignLeft, Qt.AlignRight or centred.
    property int alignment: Qt.AlignCenter
    property real leftPadding: 0
    property real rightPadding: 0

    readonly property bool showsIcon: display !== T.AbstractButton.TextOnly && iconSource.toString().length > 0
    readonly property bool showsText: display !== T.AbstractButton.IconOnly && text.length > 0
    readonly property real iconSpace: showsIcon ? image.width + (showsText ? spacing : 0) : 0
    readonly property real available: Math.max(0, width - leftPadding - rightPadding)
    // The pair's width (the text elided to fit) and its left edge.
    readonly property real pairWidth: Math.min(available, iconSpace + (showsText ? label.implicitWidth : 0))
    readonly property real pairX: leftPadding + ((alignment & Qt.AlignLeft) ? 0
                                                 : (alignment & Qt.AlignRight) ? available - pairWidth
                                                 : (available - pairWidth) / 2)

    implicitWidth: leftPadding + iconSpace + (showsText ? label.implicitWidth : 0) + rightPadding
    implicitHeight: Math.max(showsIcon ? image.height : 0, showsText ? label.implicitHeight : 0)

    // The symbol drawn in the icon colour, when the label has one, by the symbol images
    // themselves: a plain image, so that the first frame loads no module for a tinted one.
    Image {
        id: image
        visible: root.showsIcon
        source: Theme.tintedSymbolSource(root.iconSource, root.iconColor)
        sourceSize: Qt.size(root.iconWidth, root.iconHeight)
        width: root.iconWidth > 0 ? root.iconWidth : implicitWidth
        height: root.iconHeight > 0 ? root.iconHeight : implicitHeight
        fillMode: Image.PreserveAspectFit
        x: root.mirrored ? root.width - root.pairX - width : root.pairX
        anchors.verticalCenter: parent.verticalCenter
    }

    Text {
        id: label
        visible: root.showsText
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: root.color
        elide: Text.ElideRight
        width: Math.max(0, root.pairWidth - root.iconSpace)
        x: root.mirrored ? root.width - root.pairX - root.iconSpace - width : root.pairX + root.iconSpace
        anchors.verticalCenter: parent.verticalCenter
    }
}
