#pragma once

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace quon {

// Runs `f` on a thread of its own, so that the caller can do other work
// meanwhile; where no thread can be had, `f` runs when its result is first
// asked for (the future is then deferred).
template <class F> std::future<std::invoke_result_t<F>> StartSoon(F f) {
    try {
        return std::async(std::launch::async, f);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(f));
    }
}

} // namespace quon
