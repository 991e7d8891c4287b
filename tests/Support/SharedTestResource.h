#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace halvet::test {

// One instance of T per test executable, made by `make` on first use and destroyed when the
// process ends. `make` returns nullptr when the resource is not available here. When making it
// throws, every call throws the same failure (it is not retried for every test).
template <typename T, typename Make>
T *sharedTestResource(Make make)
{
    static std::mutex mutex;
    static bool tried = false;
    static std::string failure;
    static std::unique_ptr<T> instance;
    std::lock_guard lock(mutex);
    if (!tried) {
        tried = true;
        try {
            instance = make();
        } catch (const std::exception &error) {
            failure = error.what();
        }
    }
    if (!failure.empty())
        throw std::runtime_error(failure);
    return instance.get();
}

} // namespace halvet::test
