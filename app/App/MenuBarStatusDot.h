#pragma once

#include "ViewModels/MenuBarIndicatorState.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace halvet {

struct ThemePalette;

// The status dot drawn over the tray icon: a 5-point dot on a 7-point halo at the lower right of
// a 20-point icon centred in its button. Idle shows neither; running shows both with the dot's
// opacity pulsing; failed shows both with the dot steady.
class MenuBarStatusDot
{
public:
    struct Geometry
    {
        QPointF centre;
        QRectF halo; // the square the halo circle is inscribed in
        QRectF dot;  // the square the dot circle is inscribed in
    };

    // The pulse: opacity from 1.0 to 0.38 in 0.95 s with ease-in-ease-out, then back, for ever.
    static constexpr int pulseHalfPeriodMs = 950;
    static constexpr qreal pulseLowOpacity = 0.38;

    // The dot's place in a button of `buttonSize` points, origin at the top-left corner.
    static Geometry geometry(QSizeF buttonSize);
    // White at 0.92 on a light appearance, black at 0.72 on a dark one.
    static QColor haloColor(bool dark);
    // Clear when idle, the system blue while running, the system red after a failure.
    static QColor dotColor(MenuBarIndicatorState state, const ThemePalette &palette);
    // The dot's opacity `elapsedMs` after the pulse started.
    static qreal pulseOpacity(qint64 elapsedMs);

    MenuBarIndicatorState state() const { return m_state; }
    // Moves to `state`; false when it already was the state (nothing changes: a pulse that
    // runs is not restarted).
    bool apply(MenuBarIndicatorState state);

    bool isShown() const { return m_state != MenuBarIndicatorState::idle; }
    bool isPulsing() const { return m_state == MenuBarIndicatorState::running; }
    // The dot's opacity now: the pulse while running, 1 otherwise.
    qreal dotOpacity() const;
    // Milliseconds since the pulse started; 0 when no pulse runs.
    qint64 pulseElapsedMs() const;

private:
    MenuBarIndicatorState m_state = MenuBarIndicatorState::idle;
    QElapsedTimer m_pulseClock;
};

} // namespace halvet
