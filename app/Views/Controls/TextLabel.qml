import QtQuick
import QtQuick.Templates as T
import Halvet

// A text of the screens, in the primary colour unless told otherwise. It is drawn as written:
// names, paths and restic's messages are never read as markup. A text of ours that is meant as
// rich text says so with its own textFormat.
T.Label {
    color: Theme.primary
    linkColor: Theme.accent
    textFormat: Text.PlainText
}
