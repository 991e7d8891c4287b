#pragma once

#include <QString>
#include <optional>

namespace halvet::test {

// A restic that a file without read permission stops, as it stops any user's restic. Root reads
// everything, so for root this is a script in `folder` that runs restic without the capabilities
// that let it (through setpriv); for anyone else it is restic itself. nullopt when root has no
// setpriv.
class ResticWithoutReadCapabilities
{
public:
    static std::optional<QString> make(const QString &folder);
};

} // namespace halvet::test
