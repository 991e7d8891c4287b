/*
 * Builds the error thrown for unreadable backend JSON and lengthens its key path on the way
 * outward, keeping a UTF-8 copy for what().
 */
#include "BackendFormatError.h"

namespace halvet {

BackendFormatError::BackendFormatError(Kind kind, QStringList keyPath, QString description)
    : m_kind(kind)
    , m_keyPath(std::move(keyPath))
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

BackendFormatError BackendFormatError::prefixed(const QString &key) const
{
    QStringList path = m_keyPath;
    path.prepend(key);
    return BackendFormatError(m_kind, path, m_description);
}

} // namespace halvet
