/*
 * Composes the message of a failed autostart change once, at construction, so that what() only
 * hands out stored bytes.
 */
#include "LoginItemError.h"

#include <utility>

namespace halvet {

LoginItemError::LoginItemError(Kind kind, QString path, QString reason)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
    // Must follow the initializers, because description() reads the members they set.
    m_what = description().toUtf8();
}

QString LoginItemError::description() const
{
    switch (m_kind) {
    case Kind::writeFailed:
        return QStringLiteral("Could not write the autostart entry %1: %2").arg(m_path, m_reason);
    case Kind::removeFailed:
        return QStringLiteral("Could not remove the autostart entry %1: %2").arg(m_path, m_reason);
    }
    return {};
}

} // namespace halvet
