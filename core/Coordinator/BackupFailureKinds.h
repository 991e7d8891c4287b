#pragma once

#include "Engine/BackupFailureKind.h"

#include <exception>

namespace halvet {

// The cause of a failed backup into a storage location, read from its error.
struct BackupFailureKinds
{
    static BackupFailureKind of(const std::exception_ptr &failure);
};

} // namespace halvet
