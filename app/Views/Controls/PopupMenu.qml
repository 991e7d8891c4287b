import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Halvet

// A pop-up menu: a rounded panel of PopupMenuItems over its window, as wide as its longest entry
// (never narrower than the panel's own width), as a picker's list is.
T.Menu {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    margins: 0
    padding: 4
    overlap: 1

    delegate: PopupMenuItem {}

    contentItem: ListView {
        // The widest entry's width; read again as entries come, go or change their text.
        implicitWidth: {
            let widest = 0
            for (let index = 0; index < control.count; ++index) {
                const item = control.itemAt(index)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return widest
        }
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window
                     ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height
                     : false
        clip: true
        currentIndex: control.currentIndex
    }

    background: PopupPanel {
        implicitWidth: 180
        implicitHeight: 30
    }
}
