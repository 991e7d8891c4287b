#include "SoftwareUpdater.h"

namespace halvet {

SoftwareUpdater::SoftwareUpdater(QObject *parent)
    : QObject(parent)
{
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (enabled == m_automaticallyChecksForUpdates)
        return;
    m_automaticallyChecksForUpdates = enabled;
    emit automaticallyChecksForUpdatesChanged();
}

void SoftwareUpdater::checkForUpdates()
{
    // There is no update controller to ask on this platform.
}

} // namespace halvet
