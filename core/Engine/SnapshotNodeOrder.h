#pragma once

#include "ResticNode.h"

#include <QList>

namespace halvet {

// The order in which the snapshot browser shows entries: folders before everything else, then by
// name as a file manager compares names (case-insensitive, locale-aware, digit runs by their
// value, so "f2" before "f10"). Entries whose names compare as equal keep their order.
class SnapshotNodeOrder
{
public:
    static void sort(QList<ResticNode> &nodes);
    // Negative, zero or positive as `left` sorts before, with or after `right` by name alone.
    static int compareNames(const QString &left, const QString &right);
};

} // namespace halvet
