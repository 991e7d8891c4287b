/*
 * Gives a NetworkManagerSignalReceiver its own thread and event loop, so its blocking D-Bus reads
 * do not hold up the creator's thread.
 */
#include "NetworkManagerMonitor.h"

#include "NetworkManagerSignalReceiver.h"
#include "ThreadLabel.h"

#include <QThread>

#include <utility>

namespace halvet {

NetworkManagerMonitor::NetworkManagerMonitor(QDBusConnection bus, Callback onChange)
    : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(ThreadLabel::forOwner(QStringLiteral(".system-guard.network")));
    // It has no parent, because an object with one cannot be moved to another thread; the finished
    // signal deletes it instead.
    auto *receiver = new NetworkManagerSignalReceiver(std::move(bus), std::move(onChange));
    receiver->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::started, receiver, &NetworkManagerSignalReceiver::start);
    QObject::connect(m_thread.get(), &QThread::finished, receiver, &QObject::deleteLater);
    m_thread->start();
}

NetworkManagerMonitor::~NetworkManagerMonitor()
{
    // Ends the event loop, then blocks until a callback in progress has returned. Destroying the
    // monitor inside the callback would therefore make the thread wait for itself.
    m_thread->quit();
    m_thread->wait();
}

} // namespace halvet
