/*
 * Rethrows a stored exception to read its text: what() as UTF-8 for std::exception types, a fixed
 * sentence for anything else.
 */
#include "OperationFailure.h"

namespace halvet::OperationFailure {

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

} // namespace halvet::OperationFailure
