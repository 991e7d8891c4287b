#pragma once

#include "ResticStreamErrorEvent.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace halvet {

// A short account of the items restic reported errors for (unreadable files of a backup, files a
// restore could not write): how many, and the first few by path in restic's order. An item with
// several errors counts once; an error that names no item counts by itself.
class ItemErrorDigest
{
public:
    // The number of paths the account names at most.
    static constexpr qsizetype shownItemLimit = 3;

    void add(const ResticStreamErrorEvent &error);

    qint64 count() const { return m_count; }
    const QStringList &firstItems() const { return m_firstItems; }

    // "1 item (/a)", "5 items (/a, /b, /c and 2 more)"; "2 items" when none was named.
    static QString englishSummary(qint64 count, const QStringList &firstItems);

private:
    qint64 m_count = 0;
    QStringList m_firstItems;
    QSet<QString> m_seen;
};

} // namespace halvet
