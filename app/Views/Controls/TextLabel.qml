import QtQuick
import QtQuick.Templates as T
import Halvet

// A text of the screens, in the primary colour unless told otherwise. It is drawn as written:
// names, paths and restic's messages are never read as markup. A text of ours that is meant as
// rich text says so with its own textFormat.
//
// A `balanced` text that wraps has lines of about one length, so that no word or character is
// left alone on its last line and a path starts a line of its own rather than breaking after its
// first "/"; the width its lines leave stays empty on the side away from its alignment.
T.Label {
    id: label

    property bool balanced: false
    readonly property real balanceRoom: Math.max(0, width - 2 * padding)
    readonly property real balanceSpare: balanced && balanceRoom > 0
        ? Math.max(0, balanceRoom - LineBalance.wrapWidth(text, font, balanceRoom, wrapMode, maximumLineCount))
        : 0

    color: Theme.primary
    linkColor: Theme.accent
    textFormat: Text.PlainText
    leftPadding: balanced ? padding + (effectiveHorizontalAlignment === Text.AlignRight ? balanceSpare
                                     : effectiveHorizontalAlignment === Text.AlignHCenter ? balanceSpare / 2 : 0)
                          : undefined
    rightPadding: balanced ? padding + (effectiveHorizontalAlignment === Text.AlignLeft ? balanceSpare
                                      : effectiveHorizontalAlignment === Text.AlignHCenter ? balanceSpare / 2 : 0)
                           : undefined
}
