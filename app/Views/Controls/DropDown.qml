import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Halvet

// A picker: a bordered button showing the chosen entry and a chevron, which opens the list of
// entries below it. It asks for the width of its longest entry, and its list is never narrower
// than that entry (in the chosen entry's heavier weight), whatever width the layout gives it.
T.ComboBox {
    id: control

    // The longest entry's width, in the semibold the list draws the chosen entry in.
    property real widestEntryWidth: 0
    // The width a row of the list needs for the longest entry, with the row's and the list's insets.
    readonly property real listWidth: widestEntryWidth + 2 * 10 + 2 * 4

    // The text of each entry, read from the model itself: the list's own copy follows a change later.
    function entryTexts() {
        const entries = model
        if (entries === null || entries === undefined || entries.length === undefined)
            return Array.from({length: count}, (_, index) => textAt(index))
        const texts = []
        for (let index = 0; index < entries.length; ++index) {
            const entry = entries[index]
            texts.push(String(textRole && typeof entry === "object" ? entry[textRole] : entry))
        }
        return texts
    }

    function measureEntries() {
        let widest = 0
        for (const text of entryTexts()) {
            entryMetrics.text = text
            widest = Math.max(widest, Math.ceil(entryMetrics.advanceWidth))
        }
        widestEntryWidth = widest
    }

    onCountChanged: measureEntries()
    onModelChanged: measureEntries()
    onTextRoleChanged: measureEntries()
    onFontChanged: measureEntries()
    Component.onCompleted: measureEntries()

    TextMetrics {
        id: entryMetrics
        font.family: control.font.family
        font.pixelSize: control.font.pixelSize
        font.weight: Theme.semiboldWeight
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding,
                            widestEntryWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    font.pixelSize: Theme.bodySize
    topPadding: 5
    bottomPadding: 5
    leftPadding: 10
    rightPadding: 10 + indicator.width + spacing
    spacing: 6
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    delegate: PopupMenuItem {
        width: ListView.view.width
        text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole])
                               : modelData
        font.pixelSize: control.font.pixelSize
        font.weight: control.currentIndex === index ? Theme.semiboldWeight : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
    }

    indicator: SymbolImage {
        x: control.mirrored ? 10 : control.width - width - 10
        y: control.topPadding + (control.availableHeight - height) / 2
        symbol: "chevron.down"
        tint: Theme.secondary
        size: 10
    }

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: Theme.primary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 30
        radius: 6
        color: Theme.buttonFill
        border.width: 1
        border.color: Theme.controlBorder

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.down ? Theme.alpha("black", 0.1)
                 : control.hovered ? Theme.alpha(Theme.primary, 0.07) : "transparent"
        }

        FocusRing {
            visible: control.visualFocus
        }
    }

    popup: Popover {
        y: control.height + 2
        width: Math.max(control.width, control.listWidth)
        height: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                         control.Window.height - topMargin - bottomMargin)
        topMargin: 6
        bottomMargin: 6
        leftMargin: 6
        rightMargin: 6
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightRangeMode: ListView.ApplyRange
            highlightMoveDuration: 0

            T.ScrollBar.vertical: OverlayScrollBar {}
        }

        background: PopupPanel {}
    }
}
