/*
 * Tallies errors by distinct item path, keeps the first few paths for display and words such a
 * tally as one English phrase.
 */
#include "ItemErrorDigest.h"

namespace halvet {

void ItemErrorDigest::add(const ResticStreamErrorEvent &error)
{
    if (!error.item || error.item->isEmpty()) {
        ++m_count;
        return;
    }
    // A repeated path changes neither the count nor the list: errors for /a, /a and /b count 2.
    if (m_seen.contains(*error.item))
        return;
    m_seen.insert(*error.item);
    ++m_count;
    if (m_firstItems.size() < shownItemLimit)
        m_firstItems.append(*error.item);
}

QString ItemErrorDigest::englishSummary(qint64 count, const QStringList &firstItems)
{
    QString summary = QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    if (firstItems.isEmpty())
        return summary;
    summary += QStringLiteral(" (") + firstItems.join(QStringLiteral(", "));
    // A count of 5 with three names adds " and 2 more"; errors that named no item are counted but
    // not listed, so they fall into this remainder.
    if (count > firstItems.size())
        summary += QStringLiteral(" and ") + QString::number(count - firstItems.size()) + QStringLiteral(" more");
    return summary + QLatin1Char(')');
}

} // namespace halvet
