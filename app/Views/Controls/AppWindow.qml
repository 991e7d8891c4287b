import QtQuick
import QtQuick.Templates as T
import Halvet

// The root of every window of the application: the colours of the chosen appearance, for the
// window and its standard controls, and the locale of the chosen language ("en_US" or
// "zh_Hans_CN").
T.ApplicationWindow {
    property string localeName: "en_US"

    color: Theme.windowBackground
    locale: Qt.locale(localeName)

    palette.window: Theme.controlColors.window
    palette.windowText: Theme.controlColors.windowText
    palette.base: Theme.controlColors.base
    palette.alternateBase: Theme.controlColors.alternateBase
    palette.text: Theme.controlColors.text
    palette.button: Theme.controlColors.button
    palette.buttonText: Theme.controlColors.buttonText
    palette.brightText: Theme.controlColors.brightText
    palette.highlight: Theme.controlColors.highlight
    palette.highlightedText: Theme.controlColors.highlightedText
    palette.link: Theme.controlColors.link
    palette.placeholderText: Theme.controlColors.placeholderText
    palette.toolTipBase: Theme.controlColors.toolTipBase
    palette.toolTipText: Theme.controlColors.toolTipText
    palette.light: Theme.controlColors.light
    palette.midlight: Theme.controlColors.midlight
    palette.mid: Theme.controlColors.mid
    palette.dark: Theme.controlColors.dark
    palette.shadow: Theme.controlColors.shadow
    palette.disabled.text: Theme.controlColors.disabledText
    palette.disabled.buttonText: Theme.controlColors.disabledText
    palette.disabled.windowText: Theme.controlColors.disabledText
}
