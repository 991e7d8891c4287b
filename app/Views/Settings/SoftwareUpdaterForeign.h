#pragma once

#include "Services/SoftwareUpdater.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace halvet {

// The software updater as the QML module knows it: the type of the settings pages' updater.
// The updater is a service below the screens and knows no QML; the module names it here.
struct SoftwareUpdaterForeign
{
    Q_GADGET
    QML_FOREIGN(halvet::SoftwareUpdater)
    QML_NAMED_ELEMENT(SoftwareUpdater)
    QML_UNCREATABLE("The application shell owns the one software updater.")
};

} // namespace halvet
