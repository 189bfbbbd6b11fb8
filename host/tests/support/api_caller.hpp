#pragma once
// Speaks to a fake web service's proxied API over HTTP, as the program's proxy would: a JSON
// body out, the status and the parsed body back, with the session's bearer token or without.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/http.hpp"

namespace orvane::testing {

class ApiCaller {
public:
    ApiCaller(std::string base, std::string token) : base_(std::move(base)), token_(std::move(token)) {}

    struct Answer {
        long status;
        nlohmann::json body;
    };

    Answer operator()(const std::string& method, const std::string& target, const nlohmann::json& body = nullptr,
                      bool signed_in = true) const {
        HttpRequest request{.method = method, .url = base_ + target};
        if (signed_in) request.headers.emplace_back("Authorization", "Bearer " + token_);
        if (!body.is_null()) request.body = body.dump();
        auto reply = http_->send_blocking(request);
        EXPECT_TRUE(reply) << reply.error().message;
        if (!reply) return {0, nullptr};
        return {reply->status, nlohmann::json::parse(reply->body, nullptr, false)};
    }

private:
    std::string base_;
    std::string token_;
    std::shared_ptr<HttpClient> http_ = *HttpClient::create({.total_timeout = std::chrono::seconds(10)});
};

}  // namespace orvane::testing
