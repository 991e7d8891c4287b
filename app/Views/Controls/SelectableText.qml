import QtQuick
import QtQuick.Layouts
import Halvet

// A text of several lines the user may select and copy, restic's words for one: it wraps as a
// balanced TextLabel does, its lines of about one length so that no word or character is left
// alone on its last one, and a path or an address starting a line of its own. The text is never
// changed for that (what is copied is what was given): the width its lines leave stays empty on
// the trailing side. The item's width is the room its layout gives, never its text's; the room
// its lines leave is worked out once per change of that width, the text or the font, so that it
// never asks the layout again.
Item {
    id: root

    property alias text: edit.text
    property alias color: edit.color
    property alias font: edit.font
    property alias wrapMode: edit.wrapMode
    property alias selectByMouse: edit.selectByMouse

    implicitHeight: edit.implicitHeight
    // As tall as its lines: a layout does not stretch it into a room of lines it does not draw.
    Layout.maximumHeight: implicitHeight

    // After the layout's pass that gave the width: the new height asks it again then.
    onWidthChanged: Qt.callLater(balance)
    Component.onCompleted: balance()

    // Before its layout gives it a width, the text keeps its one line.
    function balance() {
        if (root.width > 0)
            edit.width = LineBalance.wrapWidth(edit.text, edit.font, root.width, edit.wrapMode)
        else
            edit.width = undefined
    }

    TextEdit {
        id: edit
        readOnly: true
        selectByMouse: true
        selectionColor: Theme.accentFill
        selectedTextColor: Theme.accentForeground
        wrapMode: Text.Wrap
        onTextChanged: Qt.callLater(root.balance)
        onFontChanged: Qt.callLater(root.balance)
    }
}
