#pragma once

namespace halvet::test {

// Every shared component of the screens in one window, as the screens place them: the view tests
// load it in every language and appearance, the screenshots show it.
constexpr const char *componentGalleryQml = R"(
AppWindow {
    width: 620; height: 440
    ColumnLayout {
        anchors.fill: parent; anchors.margins: 20; spacing: 12
        SectionHeader { title: "Backup Plans"; actionText: "+ New"; Layout.fillWidth: true }
        Card {
            Layout.fillWidth: true
            RowLayout {
                spacing: 8
                StatusDot { diameter: 9; color: Theme.green }
                Label { text: "Card"; color: Theme.primary; font.pixelSize: Theme.bodySize }
                StatusPill { text: "Ready"; tint: Theme.green }
                StatusPill { text: "Error"; tint: Theme.red }
                HelpPopoverButton { topic: "recovery_kit" }
            }
        }
        Banner {
            Layout.fillWidth: true
            symbol: "hand.raised.fill"; tint: Theme.orange
            title: "Banner title"; message: "A message that explains the banner in one or two lines."
            Button { text: "Act" }
        }
        Banner { Layout.fillWidth: true; symbol: "xmark.circle.fill"; tint: Theme.red; message: "Only a message" }
        Divider {}
        RowLayout {
            spacing: 10
            Repeater {
                model: ["shield.lefthalf.filled", "gearshape", "checkmark.shield.fill", "hand.raised.fill",
                        "arrow.up.right.circle.fill", "xmark.circle.fill", "xmark"]
                SymbolImage { required property string modelData; symbol: modelData; tint: Theme.accent; size: 32 }
            }
        }
        RowLayout {
            spacing: 8
            Button { text: "Bordered" }
            ProminentButton { text: "Prominent" }
            Button { text: "Borderless"; flat: true }
            Switch { checked: true }
        }
        Item { Layout.fillHeight: true }
    }
}
)";

} // namespace halvet::test
