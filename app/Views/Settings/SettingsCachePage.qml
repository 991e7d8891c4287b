import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvet

// The cache page: how much restic's cache takes, its cap and the clean button.
SettingsGroup {
    id: root

    required property SettingsCachePageState pageState

    title: pageState.groupTitle

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            TextLabel {
                text: root.pageState.usageTitle
                color: Theme.primary
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
            }
            TextLabel {
                objectName: "cacheFolder"
                text: root.pageState.cacheFolder
                color: Theme.secondary
                font.pixelSize: Theme.subheadlineSize
                font.family: Theme.monospaceFamily
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }
        TextLabel {
            objectName: "cacheSize"
            text: root.pageState.sizeText
            color: Theme.primary
            font.pixelSize: Theme.bodySize
            font.weight: Theme.semiboldWeight
        }
    }
    Divider {}
    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        Layout.margins: 12
        RowLayout {
            Layout.fillWidth: true
            TextLabel {
                text: root.pageState.capTitle
                color: Theme.primary
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                Layout.fillWidth: true
            }
            TextLabel {
                objectName: "capText"
                text: root.pageState.capText
                color: Theme.primary
                font.pixelSize: Theme.bodySize
            }
        }
        ValueSlider {
            objectName: "capSlider"
            Layout.fillWidth: true
            from: root.pageState.sliderMinimum
            to: root.pageState.sliderMaximum
            stepSize: 1
            snapMode: T.Slider.SnapAlways
            value: root.pageState.sliderValue
            onMoved: {
                if (pressed)
                    root.pageState.sliderMoved(value)
                else
                    root.pageState.sliderReleased(value)
            }
            onPressedChanged: if (!pressed) root.pageState.sliderReleased(value)
        }
    }
    Divider {}
    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            TextLabel {
                text: root.pageState.cleanTitle
                color: Theme.primary
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
            }
            TextLabel {
                text: root.pageState.cleanCaption
                color: Theme.secondary
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        SmallButton {
            objectName: "cleanButton"
            text: root.pageState.cleanButtonText
            onClicked: root.pageState.clean()
        }
    }
}
