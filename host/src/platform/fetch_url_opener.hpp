#pragma once
// A URL opener with nobody at the screen, for automated runs and tests: instead of starting a
// browser it fetches the URL on a thread of its own, following redirects as a browser would, and
// keeps what the last reply said. Only http and https URLs on a loopback host are fetched.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/http.hpp"
#include "platform/desktop.hpp"

namespace orvane::platform {

struct FetchedPage {
    std::string url;        // the URL that was opened
    long status = 0;        // of the last reply; 0 when the fetch failed
    std::string final_url;  // where the redirects ended
    std::string body;       // the last reply's body, or the transfer's error text
};

class FetchingUrlOpener final : public UrlOpener {
public:
    explicit FetchingUrlOpener(std::shared_ptr<HttpClient> http);
    ~FetchingUrlOpener() override;  // waits for fetches still running

    std::expected<void, std::string> open(const std::string& url) override;

    // Pages in the order their fetches ended.
    std::vector<FetchedPage> pages() const;
    // Blocks (in real time) until `n` fetches have ended; false after `limit`.
    bool wait_for_pages(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    std::shared_ptr<HttpClient> http_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<FetchedPage> pages_;
    std::vector<std::jthread> fetches_;
};

}  // namespace orvane::platform
