/*
 * Passes each drawing and size request on to a second QIcon that holds the painted pictures, and
 * keeps a theme name beside them for hosts that ask by name.
 */
#include "StatusItemIconEngine.h"

#include <QPainter>

namespace halvet {

StatusItemIconEngine::StatusItemIconEngine(QIcon pictures, QString themeName)
    : m_pictures(std::move(pictures))
    , m_themeName(std::move(themeName))
{
}

void StatusItemIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    m_pictures.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize StatusItemIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return m_pictures.actualSize(size, mode, state);
}

QPixmap StatusItemIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return m_pictures.pixmap(size, mode, state);
}

QList<QSize> StatusItemIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return m_pictures.availableSizes(mode, state);
}

QIconEngine *StatusItemIconEngine::clone() const
{
    // The caller owns the copy. QIcon and QString share their data implicitly, so cloning repaints
    // nothing.
    return new StatusItemIconEngine(m_pictures, m_themeName);
}

} // namespace halvet
