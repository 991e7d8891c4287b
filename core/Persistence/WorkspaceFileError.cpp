/*
 * Fills a file error and composes its message once, at construction, so that what() only hands out
 * bytes the exception already owns.
 */
#include "WorkspaceFileError.h"

#include <utility>

namespace halvet {

// description() runs inside the initialiser of m_what and reads the other three members, so m_what
// has to stay declared after them.
WorkspaceFileError::WorkspaceFileError(Kind kind, QString path, QString systemMessage)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_systemMessage(std::move(systemMessage))
    , m_what(description().toUtf8())
{
}

WorkspaceFileError WorkspaceFileError::fromErrno(Kind kind, const QString &path, int errorNumber)
{
    return WorkspaceFileError(kind, path, qt_error_string(errorNumber));
}

QString WorkspaceFileError::description() const
{
    switch (m_kind) {
    case Kind::createFolder:
        return QStringLiteral("Could not create the folder %1: %2").arg(m_path, m_systemMessage);
    case Kind::read:
        return QStringLiteral("Could not read the workspace file %1: %2").arg(m_path, m_systemMessage);
    case Kind::write:
        return QStringLiteral("Could not write the workspace file %1: %2").arg(m_path, m_systemMessage);
    }
    return {};
}

} // namespace halvet
