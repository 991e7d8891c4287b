/*
 * Composes the message for a workspace document that cannot be read or written, from the kind, the
 * key path and the detail. The text is stored as UTF-8 when the error is built and stored anew
 * when inFile() adds the file's name, so what() and description() agree.
 */
#include "WorkspaceFormatError.h"

#include <utility>

namespace halvet {

namespace {

// The text as the end of a sentence: a detail that is a sentence of its own (the message of a
// backend's error) already ends with its full stop.
QString sentenceEnd(const QString &text)
{
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

} // namespace

// m_filePath is still empty when description() runs here, so the text begins with a bare "The
// workspace file".
WorkspaceFormatError::WorkspaceFormatError(Kind kind, QString keyPath, QString detail)
    : m_kind(kind)
    , m_keyPath(std::move(keyPath))
    , m_detail(std::move(detail))
    , m_what(description().toUtf8())
{
}

WorkspaceFormatError WorkspaceFormatError::inFile(const QString &filePath) const
{
    WorkspaceFormatError error = *this;
    error.m_filePath = filePath;
    error.m_what = error.description().toUtf8();
    return error;
}

QString WorkspaceFormatError::description() const
{
    const QString where = m_keyPath.isEmpty() ? QStringLiteral("the document") : m_keyPath;
    const QString file = m_filePath.isEmpty() ? QStringLiteral("The workspace file")
                                              : QStringLiteral("The workspace file ") + m_filePath;
    // arg() with several arguments fills the places in one pass, so a "%1" inside a key or detail
    // stays as it is.
    switch (m_kind) {
    case Kind::notJSON:
        return sentenceEnd(QStringLiteral("%1 is not valid JSON: %2").arg(file, m_detail));
    case Kind::missingKey:
        return sentenceEnd(QStringLiteral("%1 is missing the required key %2").arg(file, where));
    case Kind::wrongType:
        return sentenceEnd(QStringLiteral("%1 has a value of the wrong type at %2: %3").arg(file, where, m_detail));
    case Kind::invalidValue:
        return sentenceEnd(QStringLiteral("%1 has an invalid value at %2: %3").arg(file, where, m_detail));
    }
    return {};
}

// The file path is left out: an error equals its inFile() copy.
bool WorkspaceFormatError::operator==(const WorkspaceFormatError &other) const
{
    return m_kind == other.m_kind && m_keyPath == other.m_keyPath && m_detail == other.m_detail;
}

} // namespace halvet
