#pragma once

#include <mutex>
#include <utility>

namespace kwcore
{
/** A value that several threads may read and replace: reads return a copy, writes replace the value, both
    under the value's own lock. Reads convert implicitly (`juce::String token = appData.loginToken;`),
    writes assign (`appData.loginToken = token;`). */
template <typename T>
class Synchronised
{
public:
    Synchronised() = default;
    Synchronised (T initial) : value (std::move (initial)) {}

    Synchronised (const Synchronised&) = delete;
    Synchronised& operator= (const Synchronised&) = delete;

    T get() const
    {
        std::lock_guard guard (lock);
        return value;
    }

    operator T() const { return get(); }

    Synchronised& operator= (T newValue)
    {
        std::lock_guard guard (lock);
        value = std::move (newValue);
        return *this;
    }

    /** Runs fn (T&) under the lock and returns its result: a read-change-write in one step. */
    template <typename Fn>
    auto update (Fn&& fn)
    {
        std::lock_guard guard (lock);
        return fn (value);
    }

private:
    mutable std::mutex lock;
    T value {};
};
} // namespace kwcore
