#pragma once
// The web service the program talks to: its API base URL (as the URL serializer writes it, without
// a trailing "/", so that callers append paths beginning with "/") and the one HTTP client that
// every request to it goes through. Made once at start-up, never changed.
#include <memory>
#include <string>

#include "core/http.hpp"

namespace orvane {

struct ServiceClient {
    std::string api_base;
    std::shared_ptr<HttpClient> http;
};

}  // namespace orvane
