import QtQuick
import Halvet

// A rounded card outlined by a dashed line (1.5 points, 5 drawn and 3 skipped), radius 12.
Item {
    id: root

    property color fill: "transparent"
    property color stroke: Theme.separator

    implicitHeight: 150

    onFillChanged: outline.requestPaint()
    onStrokeChanged: outline.requestPaint()

    Canvas {
        id: outline
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const context = getContext("2d");
            context.reset();
            const inset = 0.75;
            const radius = 12;
            const w = width - 2 * inset;
            const h = height - 2 * inset;
            context.beginPath();
            context.roundedRect(inset, inset, w, h, radius, radius);
            context.fillStyle = root.fill;
            context.fill();
            context.setLineDash([5 / 1.5, 3 / 1.5]);
            context.lineWidth = 1.5;
            context.strokeStyle = root.stroke;
            context.stroke();
        }
    }
}
