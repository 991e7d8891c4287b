import QtQuick
import QtQuick.Templates as T
import Halvet

// A text of the screens, in the primary colour unless told otherwise.
T.Label {
    color: Theme.primary
    linkColor: Theme.accent
}
