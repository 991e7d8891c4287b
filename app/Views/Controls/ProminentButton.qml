import QtQuick
import Halvet

// The bordered-prominent button: the default action of a sheet or card, filled with the accent
// colour.
PushButton {
    kind: "prominent"
}
