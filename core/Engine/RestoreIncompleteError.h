#pragma once

#include <QString>
#include <stdexcept>

namespace halvet {

// A restore of several pieces (runs through links, files restored where a link leads) that did not
// put back everything: which items could not be restored, which were left alone and what was not
// attempted, in words of its own (restic said none of it). what() is the English description.
class RestoreIncompleteError : public std::runtime_error
{
public:
    explicit RestoreIncompleteError(const QString &description);

    QString description() const { return QString::fromUtf8(what()); }
};

} // namespace halvet
