import QtQuick
import QtQuick.Layouts
import Halvet

// The region of a region-driven provider: typed, or picked from its common regions.
RowLayout {
    id: root

    required property ProviderFormFieldsViewState formState

    spacing: 6

    TechnicalTextField {
        objectName: "regionField"
        text: root.formState.region
        placeholderText: root.formState.texts.regionPlaceholder
        Layout.fillWidth: true
        onTextEdited: root.formState.region = text
    }

    PushButton {
        objectName: "regionMenuButton"
        HoverTip { text: root.formState.texts.regionMenuTooltip; visible: parent.hovered }
        onClicked: regionMenu.popup(this, 0, height)

        contentItem: RowLayout {
            spacing: 3
            TextLabel {
                text: root.formState.texts.regionMenu
                color: Theme.primary
                font.pixelSize: Theme.calloutSize
            }
            SymbolImage {
                symbol: "chevron.up.chevron.down"
                tint: Theme.primary
                size: Theme.captionSize
            }
        }
    }

    PopupMenu {
        id: regionMenu

        Instantiator {
            model: root.formState.regionOptions
            delegate: PopupMenuItem {
                required property var modelData
                text: modelData.label
                icon.source: modelData.checked ? Theme.symbolSource("checkmark", Theme.primary) : ""
                icon.width: 12
                icon.height: 12
                onTriggered: root.formState.pickRegion(modelData.id)
            }
            onObjectAdded: (index, object) => regionMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => regionMenu.removeItem(object)
        }
    }
}
