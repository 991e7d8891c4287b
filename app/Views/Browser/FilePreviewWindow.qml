import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The preview of one file extracted from a snapshot: its pages (a picture or a PDF), its text,
// or a note that it cannot be shown. The controller shows and hides the window; closing it lets
// the controller wipe the file.
AppWindow {
    id: window

    property FilePreviewController controller: null
    // The language setting's raw value.
    property string language: "system"

    objectName: "filePreview"
    width: 760
    height: 640
    minimumWidth: 320
    minimumHeight: 240
    title: previewState.title
    flags: Qt.Window

    FilePreviewWindowState {
        id: previewState
        controller: window.controller
        language: window.language
    }

    Connections {
        target: window.controller
        function onPresentRequested() {
            window.show()
            window.raise()
            window.requestActivate()
        }
        function onDismissRequested() {
            window.hide()
        }
    }

    onVisibleChanged: {
        if (!visible)
            previewState.windowClosed()
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: window.close()
    }

    Spinner {
        objectName: "previewLoading"
        anchors.centerIn: parent
        running: previewState.kind === FilePreviewWindowState.Loading
        visible: running
    }

    TextLabel {
        objectName: "noPreview"
        anchors.centerIn: parent
        visible: previewState.kind === FilePreviewWindowState.NoPreview
        text: previewState.noPreviewText
        color: Theme.secondary
        font.pixelSize: Theme.title3Size
    }

    ListView {
        id: pages
        objectName: "previewPages"
        anchors.fill: parent
        anchors.margins: 12
        visible: previewState.kind === FilePreviewWindowState.Image
                 || previewState.kind === FilePreviewWindowState.Pdf
        clip: true
        spacing: 12
        model: visible ? previewState.pageCount : 0
        T.ScrollBar.vertical: OverlayScrollBar {}

        delegate: FilePreviewPage {
            required property int index

            image: previewState.page(index)
            width: Math.min(pages.width, implicitWidth)
            height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
            x: (pages.width - width) / 2
        }
    }

    Rectangle {
        id: truncationBar
        objectName: "truncationNote"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: previewState.kind === FilePreviewWindowState.Text && previewState.truncationText.length > 0
        height: visible ? truncationRow.implicitHeight + 16 : 0
        color: Theme.alpha(Theme.orange, 0.12)

        RowLayout {
            id: truncationRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
            SymbolImage {
                symbol: "exclamationmark.triangle.fill"
                tint: Theme.orange
                size: Theme.bodySize
            }
            TextLabel {
                text: previewState.truncationText
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }

    ScrollArea {
        objectName: "previewText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: truncationBar.bottom
        anchors.bottom: parent.bottom
        visible: previewState.kind === FilePreviewWindowState.Text

        TextBox {
            // A click into the text gives it the keys, and a text area takes Escape for itself
            // before the window's shortcut sees it: it closes the window too.
            Keys.onEscapePressed: window.close()
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: previewState.text
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.bodySize
        }
    }
}
