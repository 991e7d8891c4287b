#pragma once

#include <QString>

namespace halvet {

class RepositoryBackend;

// The restic address a location is shown with in lists and cards.
struct RepositoryAddress
{
    // restic's repository address; empty for a configuration that cannot make one.
    static QString of(const RepositoryBackend &backend);
};

} // namespace halvet
