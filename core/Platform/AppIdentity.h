#pragma once

#include <QString>

namespace halvet {

// Fixed names that identify the application to the system: the bundle identifier names the
// keyring service, the cache folder and the autostart entry.
class AppIdentity
{
public:
    static QString bundleIdentifier() { return QStringLiteral("app.halvet.Halvet"); }
    static QString productName() { return QStringLiteral("Halvet"); }
};

} // namespace halvet
