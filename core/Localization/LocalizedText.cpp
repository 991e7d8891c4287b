/*
 * Chooses between the two texts of a pair by asking the stored function for the language on each
 * call, and rewrites names so that they don't wrap inside.
 */
#include "LocalizedText.h"

#include <QTextBoundaryFinder>
#include <utility>

namespace halvet {

LocalizedText::LocalizedText(std::function<AppLanguage()> language)
    : m_language(std::move(language))
{
}

QString LocalizedText::operator()(const char *zh, const char *en) const
{
    return localized(m_language(), QString::fromUtf8(zh), QString::fromUtf8(en));
}

QString LocalizedText::operator()(const QString &zh, const QString &en) const
{
    return localized(m_language(), zh, en);
}

QString unbrokenName(const QString &name)
{
    QString result;
    result.reserve(name.size() + 8);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, name);
    qsizetype copied = 0;
    // A boundary at the very end of the name is left out, so trailing spaces stay ordinary.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < name.size(); at = finder.toNextBoundary()) {
        result.append(QStringView(name).sliced(copied, at - copied));
        copied = at;
        if (!result.endsWith(QLatin1Char(' '))) {
            result.append(QChar(0x2060)); // word joiner
            continue;
        }
        // The whole run before the boundary is replaced, so two spaces in a row become two
        // no-break spaces; an ordinary one left over could still allow a break.
        for (qsizetype space = result.size() - 1; space >= 0 && result.at(space) == QLatin1Char(' '); --space)
            result[space] = QChar(QChar::Nbsp);
    }
    result.append(QStringView(name).sliced(copied));
    return result;
}

} // namespace halvet
