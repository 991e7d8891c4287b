import QtQuick
import Halvet

// A bordered button in the small control size.
PushButton {
    small: true
}
