/*
 * Words a cache failure from its kind and path, and stores the UTF-8 text at construction so that
 * the noexcept what() can return it without allocating.
 */
#include "CacheGovernorError.h"

#include <utility>

namespace halvet {

CacheGovernorError::CacheGovernorError(Kind kind, QString path)
    : m_kind(kind)
    , m_path(std::move(path))
{
    m_what = description().toUtf8();
}

QString CacheGovernorError::description() const
{
    switch (m_kind) {
    case Kind::listingFailed:
        return QStringLiteral("Could not list the cache folder %1.").arg(m_path);
    case Kind::deletionFailed:
        return QStringLiteral("Could not delete %1 from the cache.").arg(m_path);
    }
    return {};
}

} // namespace halvet
