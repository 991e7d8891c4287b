/*
 * Works out where a small status dot and its halo sit on a button, and their colours and opacity.
 * A state change through apply() starts or stops the pulse clock, from which dotOpacity() then
 * reads the current fade.
 */
#include "MenuBarStatusDot.h"

#include "Views/Style/ThemePalette.h"

#include <QEasingCurve>
#include <cmath>

namespace halvet {

MenuBarStatusDot::Geometry MenuBarStatusDot::geometry(QSizeF buttonSize)
{
    // The offsets are measured in a 20 by 20 box centred on the button: a 24 by 24 button gives
    // the centre (18.4, 18.2).
    const QPointF centre((buttonSize.width() - 20) * 0.5 + 16.4, (buttonSize.height() - 20) * 0.5 + 16.2);
    return {centre, QRectF(centre.x() - 3.5, centre.y() - 3.5, 7, 7), QRectF(centre.x() - 2.5, centre.y() - 2.5, 5, 5)};
}

QColor MenuBarStatusDot::haloColor(bool dark)
{
    QColor color = dark ? QColor(Qt::black) : QColor(Qt::white);
    color.setAlphaF(dark ? 0.72f : 0.92f);
    return color;
}

QColor MenuBarStatusDot::dotColor(MenuBarIndicatorState state, const ThemePalette &palette)
{
    switch (state.value()) {
    case MenuBarIndicatorState::idle:
        return Qt::transparent;
    case MenuBarIndicatorState::running:
        return palette.blue;
    case MenuBarIndicatorState::failed:
        return palette.red;
    }
    return Qt::transparent;
}

qreal MenuBarStatusDot::pulseOpacity(qint64 elapsedMs)
{
    if (elapsedMs <= 0)
        return 1.0;
    // Progress climbs from 0 to 1 over one half period and falls back over the next, so the
    // opacity dips to pulseLowOpacity and returns without a jump.
    const qint64 phase = elapsedMs % (2 * pulseHalfPeriodMs);
    const qreal progress = phase < pulseHalfPeriodMs ? qreal(phase) / pulseHalfPeriodMs
                                                     : qreal(2 * pulseHalfPeriodMs - phase) / pulseHalfPeriodMs;
    const qreal eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
    return 1.0 + (pulseLowOpacity - 1.0) * eased;
}

bool MenuBarStatusDot::apply(MenuBarIndicatorState state)
{
    // Repeating the running state leaves the clock alone, so the pulse doesn't restart.
    if (state == m_state)
        return false;
    m_state = state;
    if (state == MenuBarIndicatorState::running)
        m_pulseClock.start();
    else
        m_pulseClock.invalidate();
    return true;
}

qreal MenuBarStatusDot::dotOpacity() const
{
    return isPulsing() ? pulseOpacity(pulseElapsedMs()) : 1.0;
}

qint64 MenuBarStatusDot::pulseElapsedMs() const
{
    return m_pulseClock.isValid() ? m_pulseClock.elapsed() : 0;
}

} // namespace halvet
