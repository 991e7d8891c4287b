#pragma once

#include <QString>

class QWindow;

namespace halvet {

// What the window rules look at in one top-level window of the application.
struct WindowTraits
{
    bool isPanel = false;     // a popup, tool or other auxiliary window (the tray popover)
    bool hasTitleBar = true;  // a normal decorated window
    QString identifier;       // the window's object name; empty when it has none
    QString title;
    bool isVisible = false;
    bool isMinimized = false;

    static WindowTraits of(const QWindow &window);
};

} // namespace halvet
