/*
 * Tells which exclude pattern, if any, leaves a path out of a backup. The constructor parses the
 * usable patterns once into components; a query cleans and splits its path the same way, then asks
 * listMatch about the whole path and afterwards about its leading folders. listMatch runs through
 * the patterns in list order, and matches lays one pattern's components over the path's, comparing
 * plain text directly and the rest through matchComponent. Malformed syntax travels up as a state
 * of its own, apart from a mismatch, which is what isValid relies on.
 */
#include "ResticExcludeMatcher.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace halvet {

namespace {

using Text = std::u32string_view;

// What matching one chunk of a component pattern gives: whether it matched and what is left of
// the name, or that the pattern is malformed.
struct ChunkResult
{
    bool ok = false;
    // Meaningful only when ok is set; a view into the caller's name, not a copy.
    Text rest;
    bool malformed = false;
};

// The rest of the component after a run of "*": the chunk up to the next "*" outside a
// character class, and what follows it.
struct Chunk
{
    bool star = false;
    Text chunk;
    Text rest;
};

// Splits off the leading stars and the chunk after them: "**a[*]b*c" gives star, the chunk "a[*]b"
// and the rest "*c".
Chunk scanChunk(Text pattern)
{
    Chunk result;
    while (!pattern.empty() && pattern.front() == U'*') {
        pattern.remove_prefix(1);
        result.star = true;
    }
    bool inRange = false;
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        if (c == U'\\') {
            // The escaped character is skipped so that "\*" does not end the chunk; a lone "\" at
            // the end stays in it for matchChunk to refuse.
            if (i + 1 < pattern.size())
                ++i;
        } else if (c == U'[') {
            inRange = true;
        } else if (c == U']') {
            inRange = false;
        } else if (c == U'*' && !inRange) {
            break;
        }
    }
    result.chunk = pattern.substr(0, i);
    result.rest = pattern.substr(i);
    return result;
}

// One character of a class, "\" escaping; nullopt when the class is malformed there.
std::optional<char32_t> classCharacter(Text &chunk)
{
    if (chunk.empty() || chunk.front() == U'-' || chunk.front() == U']')
        return std::nullopt;
    if (chunk.front() == U'\\') {
        chunk.remove_prefix(1);
        if (chunk.empty())
            return std::nullopt;
    }
    const char32_t c = chunk.front();
    chunk.remove_prefix(1);
    if (chunk.empty())
        return std::nullopt; // a class must be closed
    return c;
}

// Matches the chunk against the start of name and hands back what it did not consume. Once failed
// is set, name is no longer touched, so front() is never called on an empty name.
ChunkResult matchChunk(Text chunk, Text name)
{
    // After the first mismatch the chunk is still read to the end, to find a malformed pattern.
    bool failed = false;
    while (!chunk.empty()) {
        if (!failed && name.empty())
            failed = true;
        const char32_t head = chunk.front();
        if (head == U'[') {
            // Stays 0 after a mismatch; the class is then read for its syntax alone, as failed is
            // never cleared.
            char32_t c = 0;
            if (!failed) {
                c = name.front();
                name.remove_prefix(1);
            }
            chunk.remove_prefix(1);
            bool negated = false;
            if (!chunk.empty() && chunk.front() == U'^') {
                negated = true;
                chunk.remove_prefix(1);
            }
            bool inClass = false;
            int ranges = 0;
            while (true) {
                // A "]" closes the class only after a first member; before that it goes to
                // classCharacter, which refuses it, so "[]" is malformed.
                if (!chunk.empty() && chunk.front() == U']' && ranges > 0) {
                    chunk.remove_prefix(1);
                    break;
                }
                const std::optional<char32_t> low = classCharacter(chunk);
                if (!low)
                    return {false, {}, true};
                char32_t high = *low;
                // classCharacter succeeds only with something left in chunk, so front() is valid
                // here. Without a "-" the range runs from the character to itself.
                if (chunk.front() == U'-') {
                    chunk.remove_prefix(1);
                    const std::optional<char32_t> upper = classCharacter(chunk);
                    if (!upper)
                        return {false, {}, true};
                    high = *upper;
                }
                if (*low <= c && c <= high)
                    inClass = true;
                ++ranges;
            }
            // For "[^a-c]" and "b" both flags are true, which fails; for "x" inClass stays false
            // and the character is accepted.
            if (inClass == negated)
                failed = true;
        } else if (head == U'?') {
            if (!failed) {
                // Paths are split at "/", so only the root component holds one, and "?" does not
                // stand for it.
                if (name.front() == U'/')
                    failed = true;
                name.remove_prefix(1);
            }
            chunk.remove_prefix(1);
        } else {
            if (head == U'\\') {
                chunk.remove_prefix(1);
                if (chunk.empty())
                    return {false, {}, true};
            }
            if (!failed) {
                if (chunk.front() != name.front())
                    failed = true;
                name.remove_prefix(1);
            }
            chunk.remove_prefix(1);
        }
    }
    if (failed)
        return {};
    return {true, name, false};
}

// Go's path matching of one component; nullopt for a malformed pattern.
std::optional<bool> matchComponent(Text pattern, Text name)
{
    while (!pattern.empty()) {
        const Chunk scanned = scanChunk(pattern);
        pattern = scanned.rest;
        // A star at the very end takes all that is left unless that contains "/", so "*" does not
        // match the root component.
        if (scanned.star && scanned.chunk.empty())
            return name.find(U'/') == Text::npos;
        const ChunkResult here = matchChunk(scanned.chunk, name);
        // Text left over is acceptable only while more pattern follows; on the last chunk control
        // falls through so that a star can try a later start.
        if (here.ok && (here.rest.empty() || !pattern.empty())) {
            name = here.rest;
            continue;
        }
        if (here.malformed)
            return std::nullopt;
        bool advanced = false;
        if (scanned.star) {
            // Lets the star swallow i + 1 characters. For "*b" and "abab", one swallowed character
            // matches but leaves "ab", so the search goes on until three are swallowed and nothing
            // is left.
            for (std::size_t i = 0; i < name.size() && name[i] != U'/'; ++i) {
                const ChunkResult later = matchChunk(scanned.chunk, name.substr(i + 1));
                if (later.ok) {
                    if (pattern.empty() && !later.rest.empty())
                        continue;
                    name = later.rest;
                    advanced = true;
                    break;
                }
                if (later.malformed)
                    return std::nullopt;
            }
        }
        if (advanced)
            continue;
        // No match; the rest of the pattern must still be well-formed.
        while (!pattern.empty()) {
            const Chunk remaining = scanChunk(pattern);
            pattern = remaining.rest;
            // The empty name makes the chunk fail at once, but matchChunk still reads its syntax
            // to the end.
            if (matchChunk(remaining.chunk, Text()).malformed)
                return std::nullopt;
        }
        return false;
    }
    return name.empty();
}

std::optional<bool> matchComponent(const QString &pattern, const QString &name)
{
    // UTF-32 makes "?" and a class take one whole code point, where QString would hold a surrogate
    // pair as two units.
    const std::u32string wide = pattern.toStdU32String();
    const std::u32string text = name.toStdU32String();
    return matchComponent(Text(wide), Text(text));
}

// The path cleaned the way restic cleans paths and patterns: no empty or "." components, ".."
// taking back the component before it, no trailing "/"; "." for nothing.
QString cleaned(const QString &path)
{
    const bool rooted = path.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            // Only a real component can be taken back: "a/../b" becomes "b", while "../../a" keeps
            // both. At the root there is nothing above, so "/../a" becomes "/a".
            if (!kept.isEmpty() && kept.constLast() != QLatin1String(".."))
                kept.removeLast();
            else if (!rooted)
                kept.append(component);
            continue;
        }
        kept.append(component);
    }
    const QString joined = kept.join(QLatin1Char('/'));
    if (rooted)
        return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

} // namespace

ResticExcludeMatcher::ResticExcludeMatcher(const QStringList &patterns)
{
    for (qsizetype index = 0; index < patterns.size(); ++index) {
        // restic drops empty patterns and refuses malformed ones; neither matches anything.
        if (!patterns.at(index).isEmpty() && isValid(patterns.at(index)))
            m_patterns.append(parse(patterns.at(index), index));
    }
}

QStringList ResticExcludeMatcher::components(const QString &path)
{
    const QString clean = cleaned(path);
    QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The root becomes a component of its own, so "/srv/data" gives "/", "srv", "data". This is
    // what matches looks at to tell an anchored pattern.
    if (clean.startsWith(QLatin1Char('/')))
        parts.prepend(QStringLiteral("/"));
    return parts;
}

ResticExcludeMatcher::Pattern ResticExcludeMatcher::parse(const QString &pattern, qsizetype index)
{
    Pattern parsed;
    parsed.index = index;
    QString text = pattern;
    // The "!" goes before the cleaning, so that "!/srv" is still seen as anchored.
    if (text.startsWith(QLatin1Char('!'))) {
        parsed.isNegated = true;
        text.remove(0, 1);
    }
    for (const QString &component : components(text)) {
        Part part;
        // Only a whole component "**" gets the empty text that marks it; in "a**" the stars are an
        // ordinary run within one component.
        if (component != QLatin1String("**")) {
            part.text = component;
            for (const QChar c : component) {
                if (c == u'\\' || c == u'[' || c == u']' || c == u'*' || c == u'?')
                    part.isSimple = false;
            }
        }
        parsed.parts.append(part);
    }
    return parsed;
}

bool ResticExcludeMatcher::isValid(const QString &pattern)
{
    if (pattern.isEmpty())
        return true;
    for (const Part &part : parse(pattern, 0).parts) {
        // The name compared with does not matter: every chunk is checked for syntax even after a
        // mismatch, and only nullopt means malformed.
        if (!part.isSimple && !matchComponent(part.text, part.text))
            return false;
    }
    return true;
}

QString ResticExcludeMatcher::literal(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar character : text) {
        // These are the same five characters that make parse treat a component as not simple; the
        // two sets must stay in step.
        switch (character.unicode()) {
        case u'\\':
        case u'*':
        case u'?':
        case u'[':
        case u']':
            escaped += QLatin1Char('\\');
            break;
        default:
            break;
        }
        escaped += character;
    }
    return escaped;
}

bool ResticExcludeMatcher::matches(const QList<Part> &parts, const QStringList &path)
{
    qsizetype wildcard = -1;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts.at(i).text.isEmpty()) {
            wildcard = i;
            break;
        }
    }
    if (wildcard >= 0) {
        // "**" as nothing, then as one "*" component, two, … as long as the path is long enough.
        const QList<Part> prefix = parts.mid(0, wildcard);
        const QList<Part> suffix = parts.mid(wildcard + 1);
        for (qsizetype stars = 0; stars <= path.size() - parts.size() + 1; ++stars) {
            QList<Part> expanded = prefix;
            for (qsizetype i = 0; i < stars; ++i)
                expanded.append(Part{QStringLiteral("*"), false});
            expanded.append(suffix);
            // This "**" is gone from expanded, so the recursion deals with the next one and ends
            // when none is left.
            if (matches(expanded, path))
                return true;
        }
        return false;
    }

    // Reached when a lone "**" is tried as nothing; below this point both lists have a first
    // element.
    if (parts.isEmpty())
        return path.isEmpty();
    if (parts.size() > path.size())
        return false;
    // The pattern may match at any depth and need not reach the end of the path; an anchored
    // one only from the root.
    qsizetype minOffset = 0;
    qsizetype maxOffset = path.size() - parts.size();
    if (parts.constFirst().text == QLatin1String("/"))
        maxOffset = 0;
    else if (path.constFirst() == QLatin1String("/"))
        minOffset = 1;
    // For "cache" and "/srv/cache/x" the offsets run from 3 down to 1, and 2 matches with "x" left
    // over. The direction does not affect the answer.
    for (qsizetype offset = maxOffset; offset >= minOffset; --offset) {
        bool all = true;
        for (qsizetype i = parts.size() - 1; i >= 0 && all; --i) {
            const Part &part = parts.at(i);
            const QString &component = path.at(offset + i);
            // The constructor admits only well-formed patterns, so value_or merely unwraps the
            // result.
            all = part.isSimple ? part.text == component : matchComponent(part.text, component).value_or(false);
        }
        if (all)
            return true;
    }
    return false;
}

std::optional<qsizetype> ResticExcludeMatcher::listMatch(const QStringList &path) const
{
    std::optional<qsizetype> matched;
    for (const Pattern &pattern : m_patterns) {
        if (pattern.isNegated) {
            // A negated pattern matters only while something is matched, and a later plain one may
            // match again: "*.log", "!keep.log", "keep.*" give index 2 for "keep.log".
            if (matched && matches(pattern.parts, path))
                matched.reset();
        } else if (!matched && matches(pattern.parts, path)) {
            matched = pattern.index;
        }
    }
    return matched;
}

std::optional<qsizetype> ResticExcludeMatcher::excludingPattern(const QString &path, const QStringList &sources) const
{
    const QStringList levels = components(path);
    if (levels.isEmpty() || m_patterns.isEmpty())
        return std::nullopt;
    std::optional<qsizetype> sourceDepth;
    for (const QString &source : sources) {
        const QStringList root = components(source);
        if (root.size() > levels.size() || levels.mid(0, root.size()) != root)
            continue;
        // The shortest source that holds the path is the outermost one.
        sourceDepth = std::min(sourceDepth.value_or(root.size()), root.size());
    }
    // Number of leading components in the first folder asked about: the source itself, or without
    // one the topmost component, which in an absolute path comes after "/".
    const qsizetype first =
        std::min(sourceDepth.value_or(levels.constFirst() == QLatin1String("/") ? 2 : 1), levels.size());
    // Without a pattern that takes something back, a pattern that leaves out a folder also
    // matches everything in it; the path itself is asked first so that the list's order, not
    // the depth, names the rule.
    if (const std::optional<qsizetype> index = listMatch(levels))
        return index;
    // Goes from the outermost folder inwards and stops before the full path, already asked above.
    // With source "/srv/data" and path "/srv/data/a/b", the depths are 3 and 4.
    for (qsizetype depth = first; depth < levels.size(); ++depth) {
        if (const std::optional<qsizetype> index = listMatch(levels.mid(0, depth)))
            return index;
    }
    return std::nullopt;
}

} // namespace halvet
