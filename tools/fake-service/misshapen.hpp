#pragma once
// Answers of a service with a bug, an older or newer service, or a proxy in the way: one
// endpoint the pages read, answered in a shape its description does not allow, for the tests
// that prove a page holds against it.
//   --misshapen clan   GET /api/me/clan answers {"clan":"x"}
#include <string_view>

#include "web_api.hpp"

namespace orvane::fake {

// Installs the misshapen answer named `which` over the endpoint's own route (so call it after
// those are installed); false for a name it does not know.
bool serve_misshapen(WebApi& api, std::string_view which);

}  // namespace orvane::fake
