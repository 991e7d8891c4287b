/*
 * Splits, counts and cuts text by user-perceived characters, walking Qt's grapheme boundaries,
 * whose positions are UTF-16 code units. Empty text gives no clusters.
 */
#include "GraphemeClusters.h"

#include <QTextBoundaryFinder>

namespace halvet {

QStringList GraphemeClusters::split(const QString &text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // For "e", a combining acute and "x" the boundaries are 2 and 3, so the clusters have lengths
    // 2 and 1.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next > start)
            clusters.append(text.mid(start, next - start));
        start = next;
    }
    return clusters;
}

qsizetype GraphemeClusters::count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype previous = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next > previous)
            ++count;
        previous = next;
    }
    return count;
}

QString GraphemeClusters::leading(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype previous = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1 && count > 0; next = finder.toNextBoundary()) {
        if (next > previous)
            --count;
        previous = next;
    }
    // A count of zero or less leaves this at 0 and gives an empty string; a count beyond the
    // clusters present gives the whole text.
    return text.left(previous);
}

} // namespace halvet
