#include "OperationFailure.h"

#include "Engine/ResticEngineError.h"

namespace halvet::OperationFailure {

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &e) {
        return e.kind() == ResticEngineError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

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
