/*
 * Keeps a UTF-8 copy of the description, because what() returns a pointer into it.
 */
#include "ResticJSONReadError.h"

#include <utility>

namespace halvet {

// m_what reads the member, since the parameter has been moved from; m_description must stay
// declared first.
ResticJSONReadError::ResticJSONReadError(QString description)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

} // namespace halvet
