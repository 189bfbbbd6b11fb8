/*
 * Checks a URL's scheme and host, then fetches it on a thread of its own that appends the outcome
 * to pages_ and wakes the waiters. One mutex guards both the page list and the thread list; the
 * blocking send runs outside it, so fetches overlap and readers are not held up.
 */
#include "platform/fetch_url_opener.hpp"

#include "core/url.hpp"

namespace orvane::platform {

namespace {

bool fetchable(const std::string& text) {
    auto url = parse_url(text);
    if (!url || (url->scheme != "http" && url->scheme != "https") || !url->host) return false;
    // Names are compared whole, so localhost passes and localhost.example does not. The prefix
    // test is enough for ipv4 because the parser has classed the host as an address by then.
    switch (url->host_kind) {
        case HostKind::ipv4: return url->host->starts_with("127.");
        case HostKind::ipv6: return *url->host == "[::1]";
        case HostKind::domain: return *url->host == "localhost";
        default: return false;
    }
}

}  // namespace

FetchingUrlOpener::FetchingUrlOpener(std::shared_ptr<HttpClient> http) : http_(std::move(http)) {}

FetchingUrlOpener::~FetchingUrlOpener() {
    // Each fetch takes lock_ to store its page, so joining under the lock would deadlock: the
    // threads are moved out first and joined after it is released.
    std::vector<std::jthread> running;
    {
        std::lock_guard g(lock_);
        running.swap(fetches_);
    }
    running.clear();  // joins
}

std::expected<void, std::string> FetchingUrlOpener::open(const std::string& url) {
    if (!fetchable(url)) return std::unexpected("only loopback http(s) pages are fetched: " + url);
    std::lock_guard g(lock_);
    fetches_.emplace_back([this, url] {
        HttpRequest request;
        request.url = url;
        // A browser follows the sign-in start's redirect to the loopback listener.
        request.redirects = HttpRedirects::any;
        auto reply = http_->send_blocking(request);
        FetchedPage page{url, 0, {}, {}};
        if (reply) {
            page.status = reply->status;
            page.final_url = std::move(reply->url);
            page.body = std::move(reply->body);
        } else {
            page.body = std::move(reply.error().message);
        }
        std::lock_guard done(lock_);
        pages_.push_back(std::move(page));
        changed_.notify_all();
    });
    // Success means only that the fetch has started; its failure shows later as a page with status
    // 0.
    return {};
}

std::vector<FetchedPage> FetchingUrlOpener::pages() const {
    std::lock_guard g(lock_);
    return pages_;
}

bool FetchingUrlOpener::wait_for_pages(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock g(lock_);
    return changed_.wait_for(g, limit, [&] { return pages_.size() >= n; });
}

}  // namespace orvane::platform
