/*
 * Keeps the description as UTF-8 text in the base exception, from which description() decodes it.
 */
#include "RestoreIncompleteError.h"

namespace halvet {

RestoreIncompleteError::RestoreIncompleteError(const QString &description)
    : std::runtime_error(description.toStdString())
{
}

} // namespace halvet
