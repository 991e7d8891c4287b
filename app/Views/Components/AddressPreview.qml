import QtQuick
import Halvet

// The restic address a form describes, on one line cut in the middle; hidden while empty.
TextLabel {
    property string address: ""

    visible: address.length > 0
    text: address
    color: Theme.secondary
    font.family: Theme.monospaceFamily
    font.pixelSize: Theme.subheadlineSize
    elide: Text.ElideMiddle
    maximumLineCount: 1
}
