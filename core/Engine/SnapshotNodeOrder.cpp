#include "SnapshotNodeOrder.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cstdint>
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

void SnapshotNodeOrder::sort(QList<ResticNode> &nodes)
{
    const qsizetype count = nodes.size();
    if (count < 2)
        return;

    // Folders often hold the same names over and over: collate each distinct name once and give
    // it a rank (names that compare as equal share one), then sort by folder flag and rank.
    QHash<QString, quint32> rankOfName;
    for (const ResticNode &node : std::as_const(nodes))
        rankOfName.insert(node.name, 0);
    // Sort keys cost one collation each; comparing two keys is then a plain byte comparison.
    struct CollatedName
    {
        QCollatorSortKey key;
        const QString *name;
    };
    const QCollator collator = nameCollator();
    std::vector<CollatedName> distinct;
    distinct.reserve(static_cast<size_t>(rankOfName.size()));
    for (auto it = rankOfName.cbegin(); it != rankOfName.cend(); ++it)
        distinct.push_back({collator.sortKey(it.key()), &it.key()});
    std::sort(distinct.begin(), distinct.end(),
              [](const CollatedName &left, const CollatedName &right) { return left.key.compare(right.key) < 0; });
    quint32 rank = 0;
    for (size_t index = 0; index < distinct.size(); ++index) {
        if (index > 0 && distinct[index - 1].key.compare(distinct[index].key) != 0)
            ++rank;
        rankOfName[*distinct[index].name] = rank;
    }
    distinct.clear();

    // Key: folder flag, rank, position; unique keys make a plain sort stable.
    std::vector<std::uint64_t> keys(static_cast<size_t>(count));
    for (qsizetype index = 0; index < count; ++index) {
        const ResticNode &node = nodes.at(index);
        const std::uint64_t folderFlag = node.isDirectory() ? 0 : 1;
        keys[static_cast<size_t>(index)] = (folderFlag << 63) | (std::uint64_t(rankOfName.value(node.name)) << 32)
                                           | std::uint64_t(index);
    }
    rankOfName.clear();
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
