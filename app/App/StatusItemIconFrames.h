#pragma once

#include "MenuBarStatusDot.h"

#include <QHash>
#include <QIcon>

namespace halvet {

// The tray icon's pictures, each painted once (StatusItemIconPainter) and then reused: the steady
// icon of each state, and the pictures of the pulse, one per frame period of its cycle, the
// frames that look alike (on the way out and back) sharing one icon. A change of appearance
// clears them.
class StatusItemIconFrames
{
public:
    // Milliseconds between two frames of the pulse. Every new picture goes to the tray host
    // (over D-Bus, where the host draws it anew), so the pulse changes it only about twice a
    // second: full, halfway, low, halfway.
    static constexpr int frameMs = 475;
    // The frames of one cycle of the pulse (out and back).
    static constexpr int pulseFrameCount = 2 * MenuBarStatusDot::pulseHalfPeriodMs / frameMs;

    // The frame of the pulse `elapsedMs` after it started.
    static int pulseFrame(qint64 elapsedMs);

    // The icon of the state: steady (frame -1) or the given frame of the pulse.
    QIcon icon(MenuBarIndicatorState state, int frame, bool dark);
    void clear() { m_icons.clear(); }
    // How many icons were painted since the last clear.
    int paintedCount() const { return int(m_icons.size()); }

private:
    QHash<int, QIcon> m_icons;
};

} // namespace halvet
