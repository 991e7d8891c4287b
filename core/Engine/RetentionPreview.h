#pragma once

#include "ResticSnapshot.h"

#include <QList>

namespace halvet {

// What a retention prune of a whole repository would do, as restic's dry run of it says: the
// snapshots the preset keeps and those it removes, of every computer and every plan.
struct RetentionPreview
{
    QList<ResticSnapshot> kept;
    QList<ResticSnapshot> removed;

    bool operator==(const RetentionPreview &) const = default;
};

} // namespace halvet
