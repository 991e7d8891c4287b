/*
 * Turns D-Bus signals into fresh readings. start() subscribes before it reads for the first time,
 * so a change during that reading still brings another one. The values a signal carries are not
 * used: the slots only check whether a property of interest is named, and refresh() then asks
 * UPower again or falls back to the kernel's folder. m_followed keeps which of the two answered
 * last.
 */
#include "UPowerSignalReceiver.h"

#include "SysfsPowerSupplyReader.h"
#include "UPowerClient.h"

#include <QDBusServiceWatcher>

#include <utility>

namespace halvet {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString propertiesChanged = QStringLiteral("PropertiesChanged");

// PropertiesChanged names a property either with its new value or, without one, as invalidated;
// both count as a change.
bool touches(const QVariantMap &changed, const QStringList &invalidated, const QStringList &names)
{
    for (const QString &name : names) {
        if (changed.contains(name) || invalidated.contains(name))
            return true;
    }
    return false;
}

} // namespace

UPowerSignalReceiver::UPowerSignalReceiver(QDBusConnection bus, QString powerSupplyRoot, Callback onChange)
    : m_bus(std::move(bus))
    , m_powerSupplyRoot(std::move(powerSupplyRoot))
    , m_onChange(std::move(onChange))
{
}

void UPowerSignalReceiver::start()
{
    if (m_bus.isConnected()) {
        const QString service = UPowerClient::serviceName();
        m_bus.connect(service, UPowerClient::managerPath(), propertiesInterface, propertiesChanged, this,
                      SLOT(managerChanged(QString, QVariantMap, QStringList)));
        m_bus.connect(service, UPowerClient::displayDevicePath(), propertiesInterface, propertiesChanged, this,
                      SLOT(displayDeviceChanged(QString, QVariantMap, QStringList)));
        // The owner changes when UPower starts, stops or is replaced, so this one signal covers
        // the move to the kernel's folder and back.
        m_watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &UPowerSignalReceiver::refresh);
    }
    refresh();
}

void UPowerSignalReceiver::refreshUnlessFollowed()
{
    if (!m_followed)
        refresh();
}

void UPowerSignalReceiver::managerChanged(const QString &interface, const QVariantMap &changed,
                                          const QStringList &invalidated)
{
    // The same signal can tell of another interface on this object, hence the check of its name.
    if (interface == UPowerClient::managerInterface() && touches(changed, invalidated, {QStringLiteral("OnBattery")}))
        refresh();
}

void UPowerSignalReceiver::displayDeviceChanged(const QString &interface, const QVariantMap &changed,
                                                const QStringList &invalidated)
{
    if (interface == UPowerClient::deviceInterface()
        && touches(changed, invalidated, {QStringLiteral("Percentage"), QStringLiteral("IsPresent")}))
        refresh();
}

void UPowerSignalReceiver::refresh()
{
    const std::optional<PowerSourceInfo> fromUPower = m_bus.isConnected() ? UPowerClient::read(m_bus) : std::nullopt;
    // Set at each reading: after one unanswered query refreshUnlessFollowed() reads again when
    // asked, until UPower answers.
    m_followed = fromUPower.has_value();
    // Handed on even when nothing differs from the last reading; comparing is left to the
    // callback.
    m_onChange(fromUPower ? *fromUPower : SysfsPowerSupplyReader::read(m_powerSupplyRoot));
}

} // namespace halvet
