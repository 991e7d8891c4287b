#include "SnapshotNodeOrder.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace halvet {

namespace {

// The user's collation. The C locale has no collation rules at all (Qt then compares code units
// and ignores the numeric mode), so it falls back to the root rules of English.
QCollator nameCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

int SnapshotNodeOrder::compareNames(const QString &left, const QString &right)
{
    return nameCollator().compare(left, right);
}

// The names collated so far, ordered by their sort keys: names whose keys compare as equal share
// one entry. Each node added points at its name's entry.
struct SnapshotNodeOrder::Collation
{
    struct KeyOrder
    {
        bool operator()(const QCollatorSortKey &left, const QCollatorSortKey &right) const
        {
            return left.compare(right) < 0;
        }
    };
    using Names = std::map<QCollatorSortKey, quint32, KeyOrder>; // the value: the name's rank
    QCollator collator = nameCollator();
    Names names;
    QHash<QString, Names::iterator> entryOfName;
    std::vector<Names::iterator> entryOfNode;
};

SnapshotNodeOrder::SnapshotNodeOrder()
    : m_collation(std::make_unique<Collation>())
{
}

SnapshotNodeOrder::~SnapshotNodeOrder() = default;

void SnapshotNodeOrder::add(const ResticNode &node)
{
    // Folders often hold the same names over and over: each distinct name is collated once.
    // Sort keys cost one collation each; comparing two keys is then a plain byte comparison.
    Collation &collation = *m_collation;
    auto entry = collation.entryOfName.constFind(node.name);
    if (entry == collation.entryOfName.cend()) {
        const auto named = collation.names.try_emplace(collation.collator.sortKey(node.name), 0).first;
        entry = collation.entryOfName.insert(node.name, named);
    }
    collation.entryOfNode.push_back(*entry);
}

void SnapshotNodeOrder::sort(QList<ResticNode> &nodes)
{
    if (nodes.size() < 2)
        return;
    SnapshotNodeOrder order;
    for (const ResticNode &node : std::as_const(nodes))
        order.add(node);
    order.sortAdded(nodes);
}

void SnapshotNodeOrder::sortAdded(QList<ResticNode> &nodes)
{
    Collation &collation = *m_collation;
    const qsizetype count = nodes.size();
    Q_ASSERT(size_t(count) == collation.entryOfNode.size());
    if (count < 2 || size_t(count) != collation.entryOfNode.size())
        return;

    // Each distinct name's rank (names that compare as equal share one).
    quint32 rank = 0;
    for (auto &[key, named] : collation.names)
        named = rank++;
    collation.entryOfName.clear();

    // Key: folder flag, rank, position; unique keys make a plain sort stable.
    std::vector<std::uint64_t> keys(static_cast<size_t>(count));
    for (qsizetype index = 0; index < count; ++index) {
        const std::uint64_t folderFlag = nodes.at(index).isDirectory() ? 0 : 1;
        keys[static_cast<size_t>(index)] = (folderFlag << 63)
                                           | (std::uint64_t(collation.entryOfNode[size_t(index)]->second) << 32)
                                           | std::uint64_t(index);
    }
    collation.entryOfNode.clear();
    collation.names.clear();
    std::sort(keys.begin(), keys.end());

    // Move the nodes into their places cycle by cycle, without a second list.
    std::vector<bool> placed(static_cast<size_t>(count), false);
    ResticNode *data = nodes.data();
    for (qsizetype start = 0; start < count; ++start) {
        if (placed[static_cast<size_t>(start)])
            continue;
        ResticNode carried = std::move(data[start]);
        qsizetype target = start;
        for (;;) {
            placed[static_cast<size_t>(target)] = true;
            const qsizetype source = static_cast<qsizetype>(keys[static_cast<size_t>(target)] & 0xffffffffu);
            if (source == start) {
                data[target] = std::move(carried);
                break;
            }
            data[target] = std::move(data[source]);
            target = source;
        }
    }
}

} // namespace halvet
