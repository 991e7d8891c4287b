#include "StatusItemIconFrames.h"

#include "StatusItemIconPainter.h"

namespace halvet {

static_assert(2 * MenuBarStatusDot::pulseHalfPeriodMs % StatusItemIconFrames::frameMs == 0,
              "the pulse's cycle is a whole number of frames");

int StatusItemIconFrames::pulseFrame(qint64 elapsedMs)
{
    return int((elapsedMs / frameMs) % pulseFrameCount);
}

QIcon StatusItemIconFrames::icon(MenuBarIndicatorState state, int frame, bool dark)
{
    const qreal opacity = frame < 0 ? 1.0 : MenuBarStatusDot::pulseOpacity(qint64(frame) * frameMs);
    // By what the picture shows: frames of the same opacity are the same icon, which the tray
    // is then not sent again.
    const int key = ((int(state.value()) * 1001 + qRound(opacity * 1000)) << 1) | int(dark);
    auto found = m_icons.constFind(key);
    if (found != m_icons.constEnd())
        return *found;
    return *m_icons.insert(key, StatusItemIconPainter::icon(state, opacity, dark));
}

} // namespace halvet
