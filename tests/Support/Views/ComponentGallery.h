#pragma once

namespace halvet::test {

// Every shared component of the screens in one window, as the screens place them: the view tests
// load it in every language and appearance, the screenshots show it.
constexpr const char *componentGalleryQml = R"(
AppWindow {
    width: 620; height: 640
    ColumnLayout {
        anchors.fill: parent; anchors.margins: 20; spacing: 12
        SectionHeader { title: "Backup Plans"; actionText: "+ New"; Layout.fillWidth: true }
        Card {
            Layout.fillWidth: true
            RowLayout {
                spacing: 8
                StatusDot { diameter: 9; color: Theme.green }
                TextLabel { text: "Card"; font.pixelSize: Theme.bodySize }
                StatusPill { text: "Ready"; tint: Theme.green }
                StatusPill { text: "Error"; tint: Theme.red }
                HelpPopoverButton { topic: "recovery_kit" }
            }
        }
        Banner {
            Layout.fillWidth: true
            symbol: "exclamationmark.triangle.fill"; tint: Theme.orange
            title: "Banner title"; message: "A message that explains the banner in one or two lines."
            SmallButton { text: "Act" }
        }
        Banner { Layout.fillWidth: true; symbol: "xmark.circle.fill"; tint: Theme.red; message: "Only a message" }
        Divider {}
        RowLayout {
            spacing: 10
            Repeater {
                model: ["shield.lefthalf.filled", "gearshape", "checkmark.shield.fill", "folder.fill",
                        "arrow.up.right.circle.fill", "xmark.circle.fill", "xmark"]
                SymbolImage { required property string modelData; symbol: modelData; tint: Theme.accent; size: 32 }
            }
        }
        RowLayout {
            spacing: 8
            PushButton { text: "Bordered" }
            ProminentButton { text: "Prominent" }
            PushButton { text: "Plain"; kind: "plain" }
            PushButton { text: "Remove"; destructive: true }
            PushButton { text: "Delete"; kind: "prominent"; destructive: true }
            PushButton { text: "Disabled"; enabled: false }
        }
        RowLayout {
            spacing: 8
            SmallButton { text: "Small" }
            PushButton { text: "Small prominent"; kind: "prominent"; small: true }
            PushButton { objectName: "focusedButton"; text: "Focused"; small: true }
            ToggleSwitch { checked: true }
            ToggleSwitch { checked: false }
            TickBox { text: "Checked"; checked: true }
            TickBox { text: "Unchecked" }
        }
        RowLayout {
            spacing: 8
            TextEntry { placeholderText: "Plain text field"; Layout.fillWidth: true }
            SecureField { text: "secret" }
            TechnicalTextField { text: "/srv/backups/restic" }
        }
        RowLayout {
            spacing: 8
            DropDown { model: ["Daily at 22:00", "Hourly"] }
            SegmentedPicker { titles: ["One", "Two", "Three"]; Layout.preferredWidth: 200 }
            Spinner { running: true; implicitWidth: 20; implicitHeight: 20; padding: 0 }
        }
        RowLayout {
            spacing: 12
            ValueSlider { from: 0; to: 10; value: 4; Layout.fillWidth: true }
            ProgressMeter { value: 0.6; Layout.fillWidth: true }
        }
        Item { Layout.fillHeight: true }
    }
}
)";

} // namespace halvet::test
