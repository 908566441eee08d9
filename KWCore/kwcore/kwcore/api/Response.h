#pragma once

#include <kwcore/http/Outcome.h>

#include <nlohmann/json.hpp>

#include <string>

namespace kwcore::Api
{
/** The common reply of every web-API request: the parsed body, the reply's "error_message", the transfer
    outcome and the reply's "status". Typed replies copy it and add their own fields. */
class Response
{
public:
    Response() = default;
    Response (nlohmann::json body, std::string errorMessage, Http::Outcome outcome, bool status)
        : body_ (std::move (body)), errorMessage_ (std::move (errorMessage)), outcome_ (std::move (outcome)), status_ (status)
    {
    }

    bool isSuccess() const { return status_; }
    const std::string& errorMessage() const { return errorMessage_; }
    const nlohmann::json& body() const { return body_; }
    const Http::Outcome& outcome() const { return outcome_; }

private:
    nlohmann::json body_;
    std::string errorMessage_;
    Http::Outcome outcome_;
    bool status_ = false;
};
} // namespace kwcore::Api
