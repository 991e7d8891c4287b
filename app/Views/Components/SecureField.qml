import QtQuick
import QtQuick.Controls
import Halvet

// A masked text field for a secret, in the default font.
TextField {
    echoMode: TextInput.Password
    font.pixelSize: Theme.bodySize
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
}
