/*
 * Turns a failure kind, error number and optional path into an exception whose text is rendered
 * once, at construction.
 */
#include "EphemeralFileError.h"

#include <QtGlobal>

namespace halvet {

EphemeralFileError::EphemeralFileError(Kind kind, int code, QString path)
    : m_kind(kind)
    , m_code(code)
    , m_path(std::move(path))
    , m_what(description().toStdString())
{
}

QString EphemeralFileError::description() const
{
    switch (m_kind) {
    case Kind::directoryCreationFailed:
        // Both values go into a single arg() call, so a path that contains "%2" is not altered by
        // the second substitution. This is the only text that shows the path.
        return QStringLiteral("Cannot create folder \"%1\": %2").arg(m_path, qt_error_string(m_code));
    case Kind::passwordFileCreationFailed:
        return QStringLiteral("Failed to create ephemeral 0600 password file (errno %1)").arg(m_code);
    case Kind::passwordFileIncompleteWrite:
        return QStringLiteral("Incomplete write to ephemeral password file");
    case Kind::askPassCreationFailed:
        return QStringLiteral("Failed to create ephemeral SSH askpass script (errno %1)").arg(m_code);
    case Kind::askPassIncompleteWrite:
        return QStringLiteral("Incomplete write to ephemeral SSH askpass script");
    }
    return {};
}

} // namespace halvet
