/*
 * Turns paths and exclude patterns written through symbolic links into the names restic uses for
 * the same items. A call pairs the absolute sources with their real paths, resolves the path it
 * was asked about and, for a source whose real path holds it, swaps that real prefix for the
 * source's name. Patterns take the same route, with their literal leading components as the path.
 * The resolver is handed down as a function, and nothing is kept between calls.
 */
#include "SourceWalkNames.h"

#include "ResticExcludeMatcher.h"
#include "Platform/RealPath.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>

#include <optional>

namespace halvet {

namespace {

// Whether `path` is `folder` or lies below it (both absolute and cleaned).
bool isWithin(const QString &path, const QString &folder)
{
    // Root needs its own answer: for "/home" below "/", the character at index 1 is "h", not a
    // slash.
    if (path == folder || folder == QLatin1String("/"))
        return true;
    // The slash test keeps "/data2" from counting as inside "/data". A path that starts with the
    // folder without being equal to it is longer, so the index stays in range.
    return path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// A source as restic receives it and its real path.
struct Source
{
    QString name;
    QString real;
};

QList<Source> sourcesOf(const QStringList &sources, const SourceWalkNames::RealPath &real)
{
    QList<Source> read;
    for (const QString &source : sources) {
        // A relative source has no fixed place to compare with, so it is dropped and the result
        // can be shorter than the input.
        if (!QDir::isAbsolutePath(source))
            continue;
        const QString name = QDir::cleanPath(source);
        read.append({name, real(name)});
    }
    return read;
}

// The names under each source whose real path holds `realPath`, with `tail` after them.
QStringList namesUnder(const QString &realPath, const QString &tail, const QList<Source> &sources)
{
    QStringList names;
    for (const Source &source : sources) {
        if (!isWithin(realPath, source.real))
            continue;
        // With source "/link", real path "/mnt/data" and item "/mnt/data/a", this cuts "/a" and
        // the name becomes "/link/a". A source at root keeps the whole path, because cutting one
        // character would lose the slash.
        const QString below = realPath.mid(source.real == QLatin1String("/") ? 0 : source.real.size());
        const QString name = QDir::cleanPath(source.name + below + tail);
        // Nested sources such as "/a" and "/a/b" both yield "/a/b/c" for the same item.
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QStringList itemNames(const QString &path, const QList<Source> &sources, const SourceWalkNames::RealPath &real)
{
    if (!QDir::isAbsolutePath(path))
        return {};
    const QString cleaned = QDir::cleanPath(path);
    // Only the parent is resolved and the last component is put back as written, so a link is
    // named as itself. Root has no parent and goes straight to the fallback.
    if (cleaned != QLatin1String("/")) {
        const QFileInfo item(cleaned);
        const QStringList names = namesUnder(real(item.path()), QLatin1Char('/') + item.fileName(), sources);
        if (!names.isEmpty())
            return names;
    }
    // Also the way a source itself is found, when its parent folder lies in no source.
    return namesUnder(real(cleaned), {}, sources);
}

// The component's name when it holds no wildcard, a "\" taking the next character as it is.
std::optional<QString> literalName(const QString &component)
{
    QString name;
    for (qsizetype i = 0; i < component.size(); ++i) {
        const QChar c = component.at(i);
        // "a\*b" reads as the name "a*b"; a backslash with nothing after it makes the component
        // not literal.
        if (c == u'\\') {
            if (++i == component.size())
                return std::nullopt;
            name += component.at(i);
        } else if (c == u'*' || c == u'?' || c == u'[' || c == u']') {
            return std::nullopt;
        } else {
            name += c;
        }
    }
    return name;
}

} // namespace

QString SourceWalkNames::realPath(const QString &path)
{
    // restic cleans a source's name as text before it walks it, so a ".." goes up from the name,
    // not from where a link leads. A path the kernel cannot go along (a loop of links) keeps its
    // name.
    const QString cleaned = QDir::cleanPath(path);
    try {
        return halvet::RealPath::of(cleaned);
    } catch (const std::filesystem::filesystem_error &) {
        return cleaned;
    }
}

QStringList SourceWalkNames::ofTarget(const QString &path, const QStringList &sources, const RealPath &real)
{
    // An empty function tests as false, so the default argument selects the disk.
    const RealPath read = real ? real : RealPath(&SourceWalkNames::realPath);
    if (!QDir::isAbsolutePath(path))
        return {};
    return namesUnder(read(QDir::cleanPath(path)), {}, sourcesOf(sources, read));
}

QStringList SourceWalkNames::of(const QString &path, const QStringList &sources, const RealPath &real)
{
    const RealPath read = real ? real : RealPath(&SourceWalkNames::realPath);
    return itemNames(path, sourcesOf(sources, read), read);
}

QList<SourceWalkNames::Pattern> SourceWalkNames::patterns(const QStringList &patterns, const QStringList &sources,
                                                          const RealPath &real)
{
    const RealPath read = real ? real : RealPath(&SourceWalkNames::realPath);
    const QList<Source> walked = sourcesOf(sources, read);
    QList<Pattern> given;
    for (qsizetype index = 0; index < patterns.size(); ++index) {
        const QString &pattern = patterns.at(index);
        // The pattern as given goes first, so its added forms follow it directly and share its
        // index.
        given.append({pattern, index});
        const bool negated = pattern.startsWith(QLatin1Char('!'));
        const QString body = negated ? pattern.mid(1) : pattern;
        if (walked.isEmpty() || !body.startsWith(QLatin1Char('/')))
            continue;
        const QStringList parts = QDir::cleanPath(body).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString leading;
        qsizetype literalCount = 0;
        for (const QString &part : parts) {
            const std::optional<QString> name = literalName(part);
            if (!name)
                break;
            leading += QLatin1Char('/') + *name;
            ++literalCount;
        }
        if (literalCount == 0)
            continue;
        const QString rest = parts.mid(literalCount).join(QLatin1Char('/'));
        for (const QString &name : itemNames(leading, walked, read)) {
            if (name == leading)
                continue;
            // literalName() removed the escapes, so the name goes through literal() again, while
            // the rest was never unescaped and is joined as it stands.
            QString text = (negated ? QStringLiteral("!") : QString()) + ResticExcludeMatcher::literal(name);
            if (!rest.isEmpty())
                text += QLatin1Char('/') + rest;
            given.append({text, index});
        }
    }
    return given;
}

QStringList SourceWalkNames::patternTexts(const QStringList &patterns, const QStringList &sources, const RealPath &real)
{
    QStringList texts;
    for (const Pattern &pattern : SourceWalkNames::patterns(patterns, sources, real))
        texts.append(pattern.text);
    return texts;
}

} // namespace halvet
