#pragma once

#include <QHash>
#include <QSet>
#include <optional>

namespace halvet {

// Writing a field of one of the view model's parts. Each part has one changed() signal that follows
// every change of any of its fields; a screen that shows many of a part's fields follows changed()
// (through a ViewModelObserver, one call per pass of the event loop). A field that a screen or
// another part follows by itself has its own change signal too, given to these as `fieldChanged`.
//
// Only the part's own operations write its fields, through these. A part's bookkeeping that no
// screen shows and no reader returns (its running tasks, the counters that drop a late result) is
// no field: it is written directly and tells nobody.
namespace PartFields {

// Stores the value and tells, when it differs from the one stored.
template <typename Part, typename T>
void assign(Part &part, T &field, const T &value, void (Part::*fieldChanged)() = nullptr)
{
    if (field == value)
        return;
    field = value;
    if (fieldChanged)
        emit(part.*fieldChanged)();
    emit part.changed();
}

// Stores the value and tells, even when it is the one stored (a sheet shown again).
template <typename Part, typename T>
void assignAlways(Part &part, T &field, const T &value, void (Part::*fieldChanged)() = nullptr)
{
    field = value;
    if (fieldChanged)
        emit(part.*fieldChanged)();
    emit part.changed();
}

// Changes one entry of a map field, telling only on a change; none removes the entry.
template <typename Part, typename K, typename V>
void assignEntry(Part &part, QHash<K, V> &map, const K &key, const std::optional<V> &value,
                 void (Part::*fieldChanged)() = nullptr)
{
    QHash<K, V> changedMap = map;
    if (value)
        changedMap.insert(key, *value);
    else
        changedMap.remove(key);
    assign(part, map, changedMap, fieldChanged);
}

// The entries of the map whose key is one of the keys: what a part keeps of records that still
// exist.
template <typename K, typename V>
QHash<K, V> onlyKeys(const QHash<K, V> &map, const QSet<K> &keys)
{
    QHash<K, V> kept;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (keys.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace PartFields

} // namespace halvet
