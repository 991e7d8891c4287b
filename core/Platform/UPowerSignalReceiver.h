#pragma once

#include "PowerSourceInfo.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QDBusServiceWatcher;

namespace halvet {

// Lives on the power monitor's thread: listens to UPower's change signals (its OnBattery flag,
// the display device's charge) and to its name appearing or vanishing, re-reads the power and
// hands it on. Without UPower the kernel's power-supply folder is read; it sends no signal, so
// it is read again when asked.
class UPowerSignalReceiver : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const PowerSourceInfo &)>;

    UPowerSignalReceiver(QDBusConnection bus, QString powerSupplyRoot, Callback onChange);

public slots:
    void start();
    // Reads again unless UPower's signals follow the power.
    void refreshUnlessFollowed();

private slots:
    void managerChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void displayDeviceChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void refresh();

private:
    QDBusConnection m_bus;
    QString m_powerSupplyRoot;
    Callback m_onChange;
    QDBusServiceWatcher *m_watcher = nullptr;
    // The last reading came from UPower, whose signals tell every change.
    bool m_followed = false;
};

} // namespace halvet
