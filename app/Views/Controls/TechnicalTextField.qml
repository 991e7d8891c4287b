import QtQuick
import Halvet

// A text field for technical text (paths, host names, ports, user names, endpoints, buckets,
// keys, patterns): the callout font's monospaced design, and no prediction, automatic capitals
// or word learning by the input method.
TextEntry {
    font.family: Theme.monospaceFamily
    font.pixelSize: Theme.calloutSize
    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
}
