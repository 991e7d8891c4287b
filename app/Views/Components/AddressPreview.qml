import QtQuick
import Halvet

// The restic address a form describes, on one line cut in the middle; while there is none, the
// quiet `placeholder` that says what it still needs, in the tertiary colour; hidden while both
// are empty.
TextLabel {
    property string address: ""
    property string placeholder: ""

    visible: text.length > 0
    text: address.length > 0 ? address : placeholder
    color: address.length > 0 ? Theme.secondary : Theme.tertiary
    font.family: address.length > 0 ? Theme.monospaceFamily : Qt.application.font.family
    font.pixelSize: Theme.subheadlineSize
    elide: address.length > 0 ? Text.ElideMiddle : Text.ElideRight
    maximumLineCount: 1
}
