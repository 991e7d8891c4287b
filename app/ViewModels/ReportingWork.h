#pragma once

#include "ActivityFeed.h"
#include "AsyncTask.h"
#include "WorkOutcome.h"
#include "WorkerThreads.h"

#include <QUuid>
#include <exception>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

class QObject;

namespace halvet {

// Runs (a copy of) a part's blocking work on a worker thread, as WorkerThreads::run does for the
// guard, and gives how it ended instead of throwing what it threw.
template <typename Work>
AsyncTask<WorkOutcome<WorkValue<Work>>> runCatching(WorkerThreads &workers, QObject *guard, std::stop_token cancel,
                                                    Work &work)
{
    WorkOutcome<WorkValue<Work>> outcome;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work &, std::stop_token>>) {
            co_await workers.run(guard, std::move(cancel), work);
            outcome.value.emplace();
        } else {
            outcome.value.emplace(co_await workers.run(guard, std::move(cancel), work));
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// runCatching(), with a failure shown (ActivityFeed::reportError, for the repository the work is
// on) and given as none.
template <typename Work>
AsyncTask<std::optional<WorkValue<Work>>> runReportingFailure(WorkerThreads &workers, QObject *guard, Work &work,
                                                              ActivityFeed &activity,
                                                              std::optional<QUuid> repositoryID = std::nullopt)
{
    WorkOutcome<WorkValue<Work>> outcome = co_await runCatching(workers, guard, std::stop_token(), work);
    if (outcome.failure)
        activity.reportError(outcome.failure, repositoryID);
    co_return std::move(outcome.value);
}

} // namespace halvet
