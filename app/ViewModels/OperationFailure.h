#pragma once

#include <QString>
#include <exception>

namespace halvet::OperationFailure {

// Whether the failure is the engine's cancellation: the work was stopped, nothing failed.
bool isCancellation(const std::exception_ptr &error);
// The failure's English description (every error of the core carries it as what()).
QString describe(const std::exception_ptr &error);

} // namespace halvet::OperationFailure
