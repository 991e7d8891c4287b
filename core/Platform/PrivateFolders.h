#pragma once

#include <QString>
#include <optional>

namespace halvet {

// Folders of the user's own data (settings, logs), created private.
class PrivateFolders
{
public:
    struct Failure
    {
        QString path; // the folder that could not be created, or the requested one when it is no folder
        int error = 0; // errno

        bool operator==(const Failure &) const = default;
    };

    // Creates `folder` (an absolute path) and its missing parents, each new one with mode 0700;
    // folders that exist keep their mode. Nothing when `folder` is a folder afterwards.
    static std::optional<Failure> make(const QString &folder);
};

} // namespace halvet
