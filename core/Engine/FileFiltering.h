#pragma once

#include <QStringList>

namespace halvet {

// Turns a plan's exclusion settings into the patterns restic receives, one --exclude each.
class FileFiltering
{
public:
    virtual ~FileFiltering() = default;
    virtual QStringList excludePatterns() const = 0;
};

} // namespace halvet
