#pragma once

#include <QString>
#include <exception>

namespace halvet {

// The English description of a failure, as the core writes it (what() of its errors); the caller
// redacts it before it shows or logs it.
QString describeError(const std::exception_ptr &error);
// Whether the failure is the engine's cancellation: the work was stopped, nothing failed.
bool isCancellation(const std::exception_ptr &error);

// Whether the failure is the engine's cancellation (the work was stopped, nothing failed).
bool isCancellation(const std::exception_ptr &error);

} // namespace halvet
