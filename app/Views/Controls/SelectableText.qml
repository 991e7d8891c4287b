import QtQuick
import Halvet

// A text of several lines the user may select and copy, restic's words for one: it wraps as a
// balanced TextLabel does, its lines of about one length so that no word or character is left
// alone on its last one, and a path or an address starting a line of its own. The text is never
// changed for that (what is copied is what was given): the lines wrap in a narrower width, worked
// out once per change of the width the layout gives, the text or the font; the item's own width
// never follows the text, so its layout does not ask again.
Item {
    id: root

    property alias text: edit.text
    property alias color: edit.color
    property alias font: edit.font
    property alias wrapMode: edit.wrapMode
    property alias selectByMouse: edit.selectByMouse

    implicitHeight: edit.implicitHeight

    TextEdit {
        id: edit
        width: LineBalance.wrapWidth(text, font, root.width, wrapMode)
        readOnly: true
        selectByMouse: true
        selectionColor: Theme.accentFill
        selectedTextColor: Theme.accentForeground
        wrapMode: Text.Wrap
    }
}
