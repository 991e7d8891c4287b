import QtQuick
import QtQuick.Controls
import Halvet

// The bordered-prominent button: the default action of a sheet or card, filled with the accent
// colour.
Button {
    highlighted: true
    palette.button: Theme.accent
    palette.buttonText: "white"
    palette.highlight: Theme.accent
    palette.highlightedText: "white"
    // The accent fill alone would not tell a disabled button from an enabled one.
    opacity: enabled ? 1 : 0.45
}
