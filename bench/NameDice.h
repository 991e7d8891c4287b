#pragma once

// Benchmark file names: photos, documents, source files and music, mostly distinct, in mixed case
// and scripts, drawn from a fixed sequence so that every run builds the same tree.

#include <QString>
#include <cstddef>

namespace halvet::bench {

// A fixed sequence of pseudo-random numbers, so every run builds the same tree.
class NameDice
{
public:
    quint32 below(quint32 bound)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<quint32>(m_state >> 33) % bound;
    }
    template <std::size_t N>
    QString pick(const char *const (&words)[N])
    {
        return QString::fromUtf8(words[below(N)]);
    }

private:
    quint64 m_state = 0x5eed;
};

inline constexpr const char *const nouns[] = {
    "report", "invoice", "budget", "letter", "notes", "draft", "summary", "contract", "photo", "scan", "receipt",
    "agenda", "minutes", "thesis", "chapter", "slides", "recipe", "itinerary", "manual", "backup", "résumé",
    "Größe", "café", "Übersicht", "tâche", "日本語", "写真", "Ægir", "offer", "plan", "estimate", "schedule",
    "handbook", "timeline", "proposal", "statement", "ticket", "certificate", "lease", "policy"};
inline constexpr const char *const adjectives[] = {
    "Annual", "final", "Quarterly", "old", "New", "revised", "signed", "shared", "private", "Team", "family",
    "weekly", "Draft", "approved", "archived", "spare", "Summer", "winter", "Spring", "autumn", "März", "Été"};
inline constexpr const char *const verbs[] = {"load", "save", "parse", "render", "build", "update", "fetch", "merge", "sort", "check",
                             "open", "close", "encode", "decode", "scan", "index", "sync", "print", "watch", "split"};
inline constexpr const char *const documentTypes[] = {"pdf", "docx", "xlsx", "odt", "txt", "md", "pptx", "csv"};
inline constexpr const char *const codeTypes[] = {"cpp", "h", "py", "js", "ts", "go", "rs", "java", "qml", "sh"};
// Names every project folder has again: the few that repeat in a real tree.
inline constexpr const char *const commonNames[] = {"README.md", "index.js",  "__init__.py", "Makefile",   ".gitignore",
                                   "LICENSE",   "main.cpp",  "config.yaml", "package.json", "CMakeLists.txt"};

inline QString capitalised(QString word)
{
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

// The pattern with a date and time of `years` years from firstYear: year, month, day, hours,
// minutes and seconds for %1 to %6, all but the year in two digits.
inline QString stamped(NameDice &dice, const QString &pattern, quint32 firstYear, quint32 years)
{
    QString text = pattern.arg(firstYear + dice.below(years));
    for (const quint32 range : {12u, 28u, 24u, 60u, 60u}) {
        const quint32 fromOne = range == 12 || range == 28 ? 1 : 0;
        text = text.arg(fromOne + dice.below(range), 2, 10, QLatin1Char('0'));
    }
    return text;
}

// One file name: photos, documents, source files and music, mostly distinct, in mixed case and
// scripts, with a few names that every folder of a kind has.
inline QString fileName(NameDice &dice)
{
    const quint32 kind = dice.below(100);
    if (kind < 22)
        return stamped(dice, QStringLiteral("IMG_%1%2%3_%4%5%6.jpg"), 2010, 15);
    if (kind < 27)
        return stamped(dice, QStringLiteral("Screenshot %1-%2-%3 at %4.%5.%6.png"), 2018, 7);
    if (kind < 55) {
        QString name = dice.pick(adjectives) + QLatin1Char(' ') + dice.pick(nouns) + QLatin1Char(' ')
                       + QString::number(1995 + dice.below(31));
        if (dice.below(3) == 0)
            name += QLatin1Char('-') + QString::number(1 + dice.below(12));
        if (dice.below(5) == 0)
            name += QStringLiteral(" (%1)").arg(1 + dice.below(9));
        return name + QLatin1Char('.') + dice.pick(documentTypes);
    }
    if (kind < 80) {
        const bool snake = dice.below(2) == 0;
        const QString first = dice.pick(verbs);
        const QString second = QString::fromUtf8(nouns[dice.below(20)]); // the ASCII ones
        const QString third = QString::fromUtf8(verbs[dice.below(20)]);
        const QString stem = snake ? first + QLatin1Char('_') + second + QLatin1Char('_') + third
                                   : first + capitalised(second) + capitalised(third);
        return stem + QString::number(dice.below(100)) + QLatin1Char('.') + dice.pick(codeTypes);
    }
    if (kind < 92) {
        return QStringLiteral("%1 - %2 %3.%4")
            .arg(1 + dice.below(30), 2, 10, QLatin1Char('0'))
            .arg(capitalised(dice.pick(nouns)), capitalised(dice.pick(adjectives)),
                 dice.below(2) == 0 ? QStringLiteral("mp3") : QStringLiteral("flac"));
    }
    return dice.pick(commonNames);
}

} // namespace halvet::bench
