#pragma once

#include "ResticNode.h"

#include <QList>
#include <memory>

namespace halvet {

// The order in which the snapshot browser shows entries: folders before everything else, then by
// name as a file manager compares names (case-insensitive, locale-aware, digit runs by their
// value, so "f2" before "f10"). Entries whose names compare as equal keep their order.
//
// Collating names is most of a sort's work: a listing hands each node's name in as it reads the
// node (add), while restic is still listing, and sorts the list once it is whole (sortAdded).
class SnapshotNodeOrder
{
public:
    SnapshotNodeOrder();
    ~SnapshotNodeOrder();
    SnapshotNodeOrder(const SnapshotNodeOrder &) = delete;
    SnapshotNodeOrder &operator=(const SnapshotNodeOrder &) = delete;

    // Collates the name of the list's next node.
    void add(const ResticNode &node);
    // Sorts the list whose nodes were added, one by one in its order.
    void sortAdded(QList<ResticNode> &nodes);

    static void sort(QList<ResticNode> &nodes);
    // Negative, zero or positive as `left` sorts before, with or after `right` by name alone.
    static int compareNames(const QString &left, const QString &right);

private:
    struct Collation;
    std::unique_ptr<Collation> m_collation;
};

} // namespace halvet
