#pragma once

#include "Support/Views/ViewHarness.h"

#include <QImage>
#include <QList>
#include <QString>
#include <functional>

namespace halvet::test {

// Every window, page, sheet and popover of the application as the screenshots show it. An entry
// builds its view in the harness it is given (one language, one appearance), brings it into the
// state to show (a popover open, a sheet presented) and returns the picture.
struct ScreenshotEntry
{
    QString name; // file name stem: "main-window", "help-popover", …
    std::function<QImage(ViewHarness &harness)> capture;
};

class ScreenshotCatalog
{
public:
    static QList<ScreenshotEntry> entries();

    // Shows the window, waits until it has settled (its images loaded, its popups opened) and a
    // frame is drawn, and grabs it.
    static QImage grab(ViewHarness &harness, QQuickWindow *window);

    // Sees every window once its layout is done, instead of grabbing it (grab then returns a
    // one-pixel picture): the screen tests read its items there. Cleared with an empty function.
    static void setWindowInspector(std::function<void(QQuickWindow *)> inspector);
};

} // namespace halvet::test
