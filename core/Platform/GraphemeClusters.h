#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// User-perceived characters (extended grapheme clusters) of a text: what a person counts as
// one character, whatever the number of code points or UTF-16 units behind it.
class GraphemeClusters
{
public:
    static QStringList split(const QString &text);
    static qsizetype count(const QString &text);
    // The text up to the end of its first `count` clusters (the whole text when it has no more).
    static QString leading(const QString &text, qsizetype count);
};

} // namespace halvet
