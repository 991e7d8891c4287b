#pragma once

#include <QString>
#include <exception>

namespace halvet::OperationFailure {

// The failure's English description (every error of the core carries it as what()).
QString describe(const std::exception_ptr &error);

} // namespace halvet::OperationFailure
