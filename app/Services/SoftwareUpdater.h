#pragma once

#include <QObject>

namespace halvet {

// What the screens know of software updates. On Linux the system's package manager updates the
// application, so there is no update controller: no check can start (the "Check for Updates…"
// command and the settings' check button stay disabled) and the automatic-check switch keeps only
// its own value.
class SoftwareUpdater : public QObject
{
    Q_OBJECT

    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool hasController READ hasController CONSTANT)

public:
    explicit SoftwareUpdater(QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    void setAutomaticallyChecksForUpdates(bool enabled);
    bool hasController() const { return false; }

    // Asks the update controller to check for updates; does nothing without one.
    Q_INVOKABLE void checkForUpdates();

signals:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();

private:
    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = true;
};

} // namespace halvet
