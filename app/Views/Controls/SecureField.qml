import QtQuick
import Halvet

// A masked text field for a secret, in the default font. Its mask is the bullet that stands on
// the x-height of the text of the fields around it, not the style's larger circle.
TextEntry {
    echoMode: TextInput.Password
    passwordCharacter: "\u2022"
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
}
