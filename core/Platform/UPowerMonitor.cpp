/*
 * Owns a thread and puts the receiver on it, so that D-Bus queries and the callback do not run on
 * the caller's thread. The thread's start and end drive the receiver's life.
 */
#include "UPowerMonitor.h"

#include "ThreadLabel.h"
#include "UPowerSignalReceiver.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

namespace halvet {

UPowerMonitor::UPowerMonitor(QDBusConnection bus, QString powerSupplyRoot, Callback onChange)
    : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(ThreadLabel::forOwner(QStringLiteral(".system-guard.power")));
    m_receiver = new UPowerSignalReceiver(std::move(bus), std::move(powerSupplyRoot), std::move(onChange));
    // Moved before the thread starts, so start() runs there; moveToThread() needs an object
    // without a parent.
    m_receiver->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::started, m_receiver, &UPowerSignalReceiver::start);
    QObject::connect(m_thread.get(), &QThread::finished, m_receiver, &QObject::deleteLater);
    m_thread->start();
}

UPowerMonitor::~UPowerMonitor()
{
    // A running callback finishes first; after wait() the receiver is deleted and calls back no
    // more.
    m_thread->quit();
    m_thread->wait();
}

void UPowerMonitor::refreshUnlessFollowed()
{
    QMetaObject::invokeMethod(m_receiver, &UPowerSignalReceiver::refreshUnlessFollowed, Qt::QueuedConnection);
}

} // namespace halvet
