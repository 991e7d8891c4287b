#pragma once

#include <exception>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <variant>

namespace halvet {

// How a part's blocking work ended: what it returned, or what it threw. `value` holds the result
// (std::monostate for work that returns nothing) when the work returned, `failure` what it threw
// otherwise; one of the two is set. Taken apart where it is used:
// `auto [listed, failure] = co_await runCatching(...)`.
template <typename Value>
struct WorkOutcome
{
    std::optional<Value> value;
    std::exception_ptr failure;
};

// What a piece of work gives in a WorkOutcome.
template <typename Work>
using WorkValue = std::conditional_t<std::is_void_v<std::invoke_result_t<Work &, std::stop_token>>, std::monostate,
                                     std::invoke_result_t<Work &, std::stop_token>>;

} // namespace halvet
