/*
 * Turns a D-Bus signal and the application's quit event into the one signal sessionEnding(). A
 * quit event swallowed here is not replayed, so the application has to quit again once
 * m_quitAllowed() returns true.
 */
#include "SessionEndWatcher.h"

#include <QCoreApplication>
#include <QEvent>

namespace halvet {

SessionEndWatcher::SessionEndWatcher(const QDBusConnection &systemBus, std::function<bool()> quitAllowed, QObject *parent)
    : QObject(parent)
    , m_quitAllowed(std::move(quitAllowed))
{
    QCoreApplication::instance()->installEventFilter(this);
    // Without a system bus the event filter, already installed, still works alone.
    if (!systemBus.isConnected())
        return;
    QDBusConnection bus(systemBus);
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"), this,
                SLOT(prepareForShutdown(bool)));
}

SessionEndWatcher::~SessionEndWatcher()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool SessionEndWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // The order matters: m_quitAllowed() is called only for a quit event sent to the application
    // object itself.
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || m_quitAllowed())
        return false;
    emit sessionEnding();
    return true;
}

void SessionEndWatcher::prepareForShutdown(bool starting)
{
    // false: a shutdown that was announced has been cancelled.
    if (starting)
        emit sessionEnding();
}

} // namespace halvet
