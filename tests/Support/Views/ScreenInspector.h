#pragma once

#include <QStringList>

class QQuickWindow;

namespace halvet::test {

// Reads a shown window's item tree for faults of layout a picture shows but no state test sees.
class ScreenInspector
{
public:
    // Every visible text that does not fit where it is drawn: its lines run past its own item,
    // past a container it lies in (a card that does not grow with it, the window's edge), past
    // the scrollable extent of the view it scrolls in; it is elided (only a path, an address
    // with a path or a key drawn monospaced, elided in the middle, may be); or it wraps
    // mid-word. A derived value (an endpoint in its read-only box) is shown whole. One line per
    // text: the view file it is declared in, its text and how it overflows.
    static QStringList overflowingTexts(QQuickWindow *window);

    // Every text that wraps a path or an address after one of its "/" (or another mark inside
    // it) although a space before it was free and the whole path fits on a line: "…found at /" |
    // "media/ann/…" where "…found at" | "/media/ann/…" was to be had. Read from the lines Qt lays
    // the text out in at its width. One line per text: where it is declared, the text and the line
    // that ends inside the path.
    static QStringList brokenPaths(QQuickWindow *window);

    // Every stock Qt Quick control (button, switch, field, popup, label, scroll view, …) a screen
    // declares itself instead of using one of the application's own controls. One line per control:
    // its type and the view file that declares it.
    static QStringList stockControls(QQuickWindow *window);

    // Every framed push button (bordered or prominent, any size) drawn shorter than the desktop's
    // buttons, 28 px: a target too small to hit and a row that looks cramped. One line per button:
    // its text, where it is declared and its height.
    static QStringList shortButtons(QQuickWindow *window);

    // Every text its layout centres in a box taller than the lines it draws, drawn at the box's
    // top: a one-line text whose box keeps the room of two sits above the centre of the row its
    // neighbours are centred in. One line per text: where it is, the lines its box holds and the
    // lines it draws.
    static QStringList offCentreTexts(QQuickWindow *window);

    // Every text whose last line holds one word, or one or two characters of CJK text, under a line
    // of several: "…the connection" | "refused", "…请先清" | "理。". Lines of about one length were
    // to be had by wrapping narrower. Read from the lines Qt lays the text out in at its width. One
    // line per text: where it is declared, the text and the word left alone.
    static QStringList strandedWords(QQuickWindow *window);

    // Every text that wraps inside what reads as one: a line that starts or ends on a separator
    // ("Keep 7d" | "· 4w · 6m", "Cloud archive ·" | "Credentials needed"), a quoted name broken
    // although it fits on a line ("'Edit" | "Plan…'", 「编辑」|「计划…」), or a CJK word of two
    // characters split with one of them alone beside a space or a mark (「6 个」|「月」). Read from the
    // lines Qt lays the text out in at its width. One line per text: where it is declared, the
    // text and the break.
    static QStringList splitWholes(QQuickWindow *window);

    // Every room a form keeps for what it does not show, drawn empty at rest: an item of a column
    // layout, taller than the column's spacing, in which nothing is drawn (a hidden row's room, a
    // reserved line with no text). Between two rows it reads as a hole. One line per room: where it
    // is declared and its height.
    static QStringList emptyRooms(QQuickWindow *window);

    // Every segment of a segmented picker whose title comes closer than 8 px to the segment's
    // edge: a title that seems to touch the pill around it. One line per segment: its title,
    // where it is declared and the room it leaves.
    static QStringList crampedSegments(QQuickWindow *window);

    // Every push button drawn with neither a text nor a symbol: a control that says nothing of
    // what it does. One line per button: where it is declared and its size.
    static QStringList emptyButtons(QQuickWindow *window);
};

} // namespace halvet::test
