/*
 * Carries the result of a transfer as a type number plus optional details. The static factories
 * pair each type with the details that belong to it, and callers test the type before reading
 * them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kwcore::Http
{
/** How one transfer ended: 0 none, 1 completed (with the HTTP status), 2 stopped, 3 timeout,
    4 error (with the engine's error code and a message). */
class Outcome
{
public:
    static constexpr int32_t none = 0;
    static constexpr int32_t completedType = 1;
    static constexpr int32_t stoppedType = 2;
    static constexpr int32_t timeoutType = 3;
    static constexpr int32_t errorType = 4;

    // Sets the type alone: Outcome (errorType) would report isError() with no code or message, so
    // use the factories for results with details.
    explicit Outcome (int32_t type = none) : type_ (type) {}

    static Outcome completed (int32_t status);
    static Outcome error (int32_t errorCode, std::string message);
    static Outcome stopped();
    static Outcome timedOut();

    int32_t type() const { return type_; }
    std::optional<int32_t> status() const { return status_; }
    std::optional<int32_t> errorCode() const { return errorCode_; }
    const std::string& message() const { return message_; }

    bool isCompleted() const { return type_ == completedType; }
    bool isStopped() const { return type_ == stoppedType; }
    bool isTimeout() const { return type_ == timeoutType; }
    bool isError() const { return type_ == errorType; }

private:
    int32_t type_ = none;
    // Empty unless completed() made the outcome, which keeps "no status" distinct from a status of
    // 0.
    std::optional<int32_t> status_;
    std::optional<int32_t> errorCode_;
    std::string message_;
};
} // namespace kwcore::Http
