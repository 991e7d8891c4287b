#pragma once

#include "AsyncTask.h"
#include "WorkerThreads.h"

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>

class QObject;

namespace halvet {

// Runs (a copy of) a part's blocking work on a worker thread, as WorkerThreads::run does for the
// guard; a failure is handed to `report` (which shows it) and given as none.
template <typename Work>
AsyncTask<std::optional<std::invoke_result_t<Work &, std::stop_token>>>
runReportingFailure(WorkerThreads &workers, QObject *guard, Work &work,
                    std::function<void(const std::exception_ptr &)> report)
{
    std::exception_ptr failure;
    try {
        co_return co_await workers.run(guard, std::stop_token(), work);
    } catch (...) {
        failure = std::current_exception();
    }
    report(failure);
    co_return std::nullopt;
}

} // namespace halvet
