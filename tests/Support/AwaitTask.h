#pragma once

#include "ViewModels/AsyncTask.h"

#include <QTest>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace halvet::test {

// Runs the event loop until the condition holds or the limit passes; whether it held.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return QTest::qWaitFor(condition, int(limit.count()));
}

// Runs the event loop until the task has ended; its result (or its exception).
template <typename T>
T await(AsyncTask<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    if (!waitUntil([&] { return task.isDone(); }, limit))
        throw std::runtime_error("the task did not end in time");
    return task.result();
}

} // namespace halvet::test
