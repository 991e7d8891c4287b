#include "WorkspaceFormatError.h"

#include <utility>

namespace halvet {

WorkspaceFormatError::WorkspaceFormatError(Kind kind, QString keyPath, QString detail)
    : m_kind(kind)
    , m_keyPath(std::move(keyPath))
    , m_detail(std::move(detail))
    , m_what(description().toUtf8())
{
}

QString WorkspaceFormatError::description() const
{
    const QString where = m_keyPath.isEmpty() ? QStringLiteral("the document") : m_keyPath;
    switch (m_kind) {
    case Kind::notJSON:
        return QStringLiteral("The workspace file is not valid JSON: %1.").arg(m_detail);
    case Kind::missingKey:
        return QStringLiteral("The workspace file is missing the required key %1.").arg(where);
    case Kind::wrongType:
        return QStringLiteral("The workspace file has a value of the wrong type at %1: %2.").arg(where, m_detail);
    case Kind::invalidValue:
        return QStringLiteral("The workspace file has an invalid value at %1: %2.").arg(where, m_detail);
    }
    return {};
}

bool WorkspaceFormatError::operator==(const WorkspaceFormatError &other) const
{
    return m_kind == other.m_kind && m_keyPath == other.m_keyPath && m_detail == other.m_detail;
}

} // namespace halvet
