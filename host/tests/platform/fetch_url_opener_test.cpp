/*
 * Drives a FetchingUrlOpener against a local fake HTTP service, checking which URLs open() turns
 * down and what page it records after a redirect.
 */
#include "platform/fetch_url_opener.hpp"

#include <gtest/gtest.h>

#include "fake_service.hpp"

namespace orvane::platform {
namespace {

TEST(FetchingUrlOpener, FetchesLoopbackPagesAndFollowsRedirects) {
    fake::FakeService service;
    service.route("GET", "/start", [&](const fake::Request&) { return fake::Reply::redirect(service.base_url() + "/end?x=1"); });
    service.route("GET", "/end", [](const fake::Request&) { return fake::Reply::text("arrived"); });
    FetchingUrlOpener opener(*HttpClient::create({}));
    for (std::string refused : {"https://example.com/", "http://10.0.0.1/", "file:///etc/passwd", "javascript:x", ""})
        EXPECT_FALSE(opener.open(refused)) << refused;

    ASSERT_TRUE(opener.open(service.base_url() + "/start"));
    // Waits for the fetched page to be recorded, since the checks below read entry 0.
    ASSERT_TRUE(opener.wait_for_pages(1));
    auto page = opener.pages().at(0);
    // One entry describes the end of the chain: /end's status and body, with the redirect's query
    // kept in final_url.
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.final_url, service.base_url() + "/end?x=1");
    EXPECT_EQ(page.body, "arrived");
}

}  // namespace
}  // namespace orvane::platform
