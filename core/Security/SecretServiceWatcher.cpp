#include "SecretServiceWatcher.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <utility>

namespace halvet {

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

} // namespace

SecretServiceWatcher::SecretServiceWatcher(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &SecretServiceWatcher::keyringMayAnswer);
    // An unlock (or a lock) of a collection is told as a change of that collection; the sender is
    // whoever owns the service then, so any sender is heard.
    m_bus.connect(QString(), QStringLiteral("/org/freedesktop/secrets"), kServiceInterface,
                  QStringLiteral("CollectionChanged"), this, SLOT(collectionChanged(QDBusMessage)));
}

void SecretServiceWatcher::collectionChanged(const QDBusMessage &)
{
    emit keyringMayAnswer();
}

} // namespace halvet
