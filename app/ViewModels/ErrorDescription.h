#pragma once

#include "Coordinator/CoordinatorError.h"
#include "Localization/AppLanguage.h"

#include <QString>
#include <QUuid>
#include <exception>
#include <optional>

namespace halvet {

// The English description of a failure, as the core writes it (what() of its errors); the caller
// redacts it before it shows or logs it.
QString describeError(const std::exception_ptr &error);

// The repository a coordinator's error of the kind names; none for any other failure.
std::optional<QUuid> repositoryOfCoordinatorError(const std::exception_ptr &error, CoordinatorError::Kind kind);

// The signal that ended restic before it finished, when that is the failure (it says nothing of
// the location's connection); none for any other failure.
std::optional<int> stoppingSignal(const std::exception_ptr &error);
// What restic's check said of a repository it found damaged (the check ended with an error of
// its own, not of the connection, a lock or a signal): its error lines only, without its cache
// folder, its steps or its progress; none for any other failure.
std::optional<QString> checkDamage(const std::exception_ptr &error);

// What the user reads of restic ended by the signal, in the language.
QString stoppedBySignalText(int signal, AppLanguage language);

} // namespace halvet
