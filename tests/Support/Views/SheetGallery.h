#pragma once

namespace halvet::test {

// A sheet in its frame over a window, opened: the view tests check its closing, the screenshots
// show it.
constexpr const char *sheetGalleryQml = R"(
AppWindow {
    id: window
    width: 760; height: 520
    property int dismissals: 0
    TextLabel { x: 20; y: 20; text: "Window behind the sheet"; color: Theme.primary; font.pixelSize: Theme.title2Size }
    Sheet {
        objectName: "sheet"
        visible: true
        width: 620
        onDismissRequested: window.dismissals += 1
        contentItem: SheetScaffold {
            header: RowLayout {
                spacing: 10
                SymbolImage { symbol: "checkmark.shield.fill"; tint: Theme.green; size: Theme.title3Size }
                TextLabel { text: "Sheet title"; color: Theme.primary; font.pixelSize: Theme.title3Size; font.weight: Font.DemiBold }
                Item { Layout.fillWidth: true }
                SymbolButton { symbol: "xmark.circle.fill" }
            }
            content: ColumnLayout {
                spacing: 12
                Banner { Layout.fillWidth: true; symbol: "checkmark.shield.fill"; tint: Theme.green; message: "Content of the sheet." }
                Card { Layout.fillWidth: true; Label { text: "A card inside the sheet"; color: Theme.primary } }
            }
            footer: RowLayout {
                TextLabel { text: "A note in the footer"; color: Theme.secondary; font.pixelSize: Theme.calloutSize }
                Item { Layout.fillWidth: true }
                PushButton { text: "Close" }
                ProminentButton { text: "Done" }
            }
        }
    }
}
)";

} // namespace halvet::test
