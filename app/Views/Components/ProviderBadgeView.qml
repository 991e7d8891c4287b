import QtQuick
import Halvet

// The provider's icon: its symbol on a rounded square tinted in the provider's colour.
Item {
    id: root

    property string preset: "local"
    property string size: "small"

    implicitWidth: badge.side
    implicitHeight: badge.side
    width: badge.side
    height: badge.side

    ProviderBadgeViewState {
        id: badge
        preset: root.preset
        size: root.size
    }

    Rectangle {
        anchors.fill: parent
        radius: badge.cornerRadius
        color: Theme.alpha(badge.tint, 0.15)
    }

    SymbolImage {
        anchors.centerIn: parent
        symbol: badge.symbol
        tint: badge.tint
        size: Math.round(badge.symbolSize * 1.3)
    }
}
