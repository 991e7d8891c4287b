#include "ErrorDescription.h"

#include "Engine/ResticEngineError.h"

namespace halvet {

QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Every error of the core carries its English description as what().
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

std::optional<QUuid> repositoryOfCoordinatorError(const std::exception_ptr &error, CoordinatorError::Kind kind)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoordinatorError &coordinatorError) {
        if (coordinatorError.kind() == kind)
            return coordinatorError.repositoryID();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace halvet
