#pragma once

#include <QString>
#include <exception>

namespace halvet {

// The English description of a failure, as the core writes it (what() of its errors); the caller
// redacts it before it shows or logs it.
QString describeError(const std::exception_ptr &error);

} // namespace halvet
