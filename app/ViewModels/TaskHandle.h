#pragma once

#include <memory>
#include <stop_token>

namespace halvet {

// The handle of a running cancellable task, as the view model keeps it in its task fields.
// Handles compare by identity (they are held by shared pointer); cancelling one stops the
// work that the task runs with its token.
class TaskHandle
{
public:
    static std::shared_ptr<TaskHandle> make() { return std::make_shared<TaskHandle>(); }

    void cancel() { m_source.request_stop(); }
    bool isCancelled() const { return m_source.stop_requested(); }
    std::stop_token token() const { return m_source.get_token(); }

private:
    std::stop_source m_source;
};

using TaskHandlePtr = std::shared_ptr<TaskHandle>;

} // namespace halvet
