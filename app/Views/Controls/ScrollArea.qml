import QtQuick
import QtQuick.Templates as T
import Halvet

// A scrolling region with the slim scroll bars of the screens.
T.ScrollView {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    T.ScrollBar.vertical: OverlayScrollBar {
        parent: control
        x: control.mirrored ? 0 : control.width - width
        y: control.topPadding
        height: control.availableHeight
        active: control.T.ScrollBar.horizontal.active
    }

    T.ScrollBar.horizontal: OverlayScrollBar {
        parent: control
        x: control.leftPadding
        y: control.height - height
        width: control.availableWidth
        active: control.T.ScrollBar.vertical.active
    }

    // Scrolls as little as needed for `item`, a descendant of the content, to show whole (its
    // top first when it is taller than the region). With `keep`, an item already in sight above
    // it, never so far that `keep`'s top leaves the region: what the user asked for stays in
    // sight, and `item` shows as far as the room under it allows.
    // Whether `item`, a descendant of the content, shows whole in the region.
    function shows(item) {
        const flickable = control.contentItem
        if (!item || !flickable || flickable.contentY === undefined)
            return false
        const top = item.mapToItem(flickable.contentItem, 0, 0).y
        return top >= flickable.contentY - 0.5 && top + item.height <= flickable.contentY + flickable.height + 0.5
    }

    function ensureVisible(item, keep) {
        const flickable = control.contentItem
        if (!item || !flickable || flickable.contentY === undefined)
            return
        const top = item.mapToItem(flickable.contentItem, 0, 0).y - 8
        const bottom = top + item.height + 16
        const most = Math.max(0, flickable.contentHeight - flickable.height)
        const kept = keep ? Math.max(0, keep.mapToItem(flickable.contentItem, 0, 0).y) : most
        if (bottom > flickable.contentY + flickable.height)
            flickable.contentY = Math.max(flickable.contentY, Math.min(most, kept, Math.min(top, bottom - flickable.height)))
        else if (top < flickable.contentY)
            flickable.contentY = Math.max(0, top)
    }
}
