#include "core/http.hpp"

#include "core/ascii.hpp"
#include "core/url.hpp"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/log.hpp"
#include "core/thread_name.hpp"

namespace orvane {

std::string bearer_value(std::string_view token) { return "Bearer " + std::string(token); }

void add_bearer(HttpRequest& request, std::string_view token) {
    std::erase_if(request.headers, [](const auto& h) { return ascii_iequals(h.first, "authorization"); });
    request.headers.emplace_back("Authorization", bearer_value(token));
}


namespace {

std::once_flag curl_init_once;
bool curl_ready = false;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// A header value or name that holds CR, LF or NUL would split the request.
bool header_safe(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Where a reply's body goes, and how much of it may come.
struct BodySink {
    std::string* body;
    std::size_t limit;
    bool over = false;
};

void reserve_announced(BodySink& sink, std::string_view length) {
    std::size_t announced = 0;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), announced);
    if (ec != std::errc() || end != length.data() + length.size() || announced > sink.limit) return;
    if (announced > sink.body->capacity()) sink.body->reserve(announced);
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    if (size * n > sink->limit - sink->body->size()) {
        sink->over = true;
        return 0;  // anything short of the whole piece ends the transfer
    }
    sink->body->append(data, size * n);
    return size * n;
}

// Where a reply's headers go, and which redirects the request may follow.
struct HeaderSink {
    HttpResponse* response;
    CURL* handle;
    // Set when only redirects within this origin may be followed.
    std::optional<Origin> origin;
    long status = 0;
    bool foreign = false;
    // Where the body goes: an announced length within the limit is made room for at once, in
    // one piece, rather than by doubling (which leaves the allocator holding the smaller copies).
    BodySink* body = nullptr;
};

// The three digits after "HTTP/x ", or 0.
long status_of(std::string_view line) {
    auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    long code = 0;
    for (char c : line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

// Whether `location`, read against the URL being answered, stays with `origin`.
bool stays_with(const Origin& origin, CURL* handle, std::string_view location) {
    char* current = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || !current) return false;
    auto base = parse_url(current);
    if (!base) return false;
    auto target = parse_url(location, &*base);
    return target && same_origin(origin, target->origin());
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<HeaderSink*>(user);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        sink->response->headers.clear();  // a new response (after a redirect or 100-continue)
        sink->status = status_of(line);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string name = lower(std::string(line.substr(0, colon)));
        std::string value = trim(line.substr(colon + 1));
        // A redirect elsewhere ends the transfer here, before libcurl sends anything to its target.
        if (sink->origin && name == "location" && sink->status / 100 == 3 && sink->status != 304 &&
            !stays_with(*sink->origin, sink->handle, value)) {
            sink->foreign = true;
            return 0;
        }
        if (sink->body && name == "content-length" && sink->status / 100 == 2) reserve_announced(*sink->body, value);
        sink->response->headers.emplace_back(std::move(name), std::move(value));
    }
    return size * n;
}

// libcurl stops reading at the announced Content-Length and only notes the bytes past it in its
// verbose text: an answer longer than it said is cut, so it must not count as the whole answer.
struct FramingWatch {
    bool excess = false;
};

int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type == CURLINFO_TEXT && std::string_view(data, size).starts_with("Excess found"))
        static_cast<FramingWatch*>(user)->excess = true;
    return 0;
}

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Every certificate in `pem`; empty when there is none or one is malformed.
std::vector<X509Ptr> parse_certificates(const std::string& pem) {
    std::vector<X509Ptr> certs;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) return certs;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(cert);
    // The loop ends at the end of the text (no start line) or at a malformed certificate.
    unsigned long error = ERR_peek_last_error();
    if (!(ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE)) certs.clear();
    ERR_clear_error();
    return certs;
}

}  // namespace

// One transfer from its start to its outcome: the easy handle and everything its callbacks write
// into, which live as long as libcurl may call them. Touched only by the network thread once
// started.
struct Transfer {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy{nullptr, &curl_easy_cleanup};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list{nullptr, &curl_slist_free_all};
    HttpRequest request;
    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};
    BodySink body{nullptr, 0};
    HeaderSink headers{nullptr, nullptr, std::nullopt};
    FramingWatch framing;
    std::optional<Origin> asked;
    std::function<void(HttpClient::Result)> done;
};

// Connections, TLS sessions and DNS answers are shared between the transfers of one client, which
// all run on its network thread.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::vector<X509Ptr> extra_cas;  // added to each TLS context next to the system's roots
    std::array<unsigned, kHttpLanes> limits{};

    CURLM* multi = nullptr;
    // Guards what other threads hand the network thread, and the lanes' counts.
    mutable std::mutex lock;
    std::array<std::deque<std::unique_ptr<Transfer>>, kHttpLanes> waiting;
    std::array<unsigned, kHttpLanes> running{};
    bool closed = false;
    bool stopping = false;
    // Set by the network thread once closing has ended every transfer.
    bool drained = false;
    std::condition_variable drained_changed;
    // Owned by the network thread: the transfers libcurl runs, by their easy handle.
    std::map<CURL*, std::unique_ptr<Transfer>> active;
    std::jthread thread;

    Shared() {
        share = curl_share_init();
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
            static_cast<Shared*>(self)->locks[data].lock();
        });
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* self) {
            static_cast<Shared*>(self)->locks[data].unlock();
        });
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        multi = curl_multi_init();
    }
    ~Shared() {
        {
            std::lock_guard g(lock);
            stopping = true;
            closed = true;
        }
        if (multi) curl_multi_wakeup(multi);
        if (thread.joinable()) thread.join();
        if (multi) curl_multi_cleanup(multi);
        if (share) curl_share_cleanup(share);
    }

    void submit(std::unique_ptr<Transfer> transfer);
    void run();
    // Moves waiting transfers into libcurl while their lane has room.
    void admit();
    void finish(CURL* easy, CURLcode code);
    // Ends every transfer, running or waiting, as cancelled (closing down).
    void cancel_all();
};

namespace {

HttpClient::Result cancelled_result() {
    return std::unexpected(HttpError{HttpError::Kind::cancelled, "cancelled: the program is closing"});
}

}  // namespace

void release_large_body(std::string& body) {
    const bool large = body.capacity() >= 8 * 1024 * 1024;
    std::string().swap(body);
    if (large) ::malloc_trim(0);
}

void HttpClient::Shared::submit(std::unique_ptr<Transfer> transfer) {
    {
        std::lock_guard g(lock);
        if (!closed) {
            waiting[static_cast<std::size_t>(transfer->request.lane)].push_back(std::move(transfer));
        }
    }
    if (transfer) {
        transfer->done(cancelled_result());
        return;
    }
    curl_multi_wakeup(multi);
}

void HttpClient::Shared::admit() {
    std::vector<std::unique_ptr<Transfer>> starting;
    {
        std::lock_guard g(lock);
        for (std::size_t lane = 0; lane < kHttpLanes; ++lane) {
            while (!waiting[lane].empty() && running[lane] < limits[lane]) {
                starting.push_back(std::move(waiting[lane].front()));
                waiting[lane].pop_front();
                ++running[lane];
            }
        }
    }
    for (auto& transfer : starting) {
        CURL* easy = transfer->easy.get();
        active.emplace(easy, std::move(transfer));
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) finish(easy, CURLE_FAILED_INIT);
    }
}

void HttpClient::Shared::cancel_all() {
    std::vector<std::unique_ptr<Transfer>> ended;
    for (auto& [easy, transfer] : active) {
        curl_multi_remove_handle(multi, easy);
        ended.push_back(std::move(transfer));
    }
    active.clear();
    {
        std::lock_guard g(lock);
        for (auto& lane : waiting) {
            for (auto& transfer : lane) ended.push_back(std::move(transfer));
            lane.clear();
        }
        running.fill(0);
    }
    for (auto& transfer : ended) transfer->done(cancelled_result());
}

void HttpClient::Shared::run() {
    for (;;) {
        bool close_now = false;
        {
            std::lock_guard g(lock);
            if (stopping && active.empty() && std::all_of(waiting.begin(), waiting.end(), [](auto& l) { return l.empty(); }))
                return;
            close_now = closed;
        }
        if (close_now) {
            cancel_all();
            std::lock_guard g(lock);
            drained = true;
            drained_changed.notify_all();
            if (stopping) return;
        }
        admit();
        int still = 0;
        curl_multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        }
        // Wakes for sockets, libcurl's own timers, a new transfer or closing.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

void HttpClient::close() const {
    {
        std::lock_guard g(shared_->lock);
        shared_->closed = true;
    }
    if (!shared_->multi) return;
    curl_multi_wakeup(shared_->multi);
    // Every transfer's outcome is handed over before this returns, while the tasks that wait for
    // them can still be resumed.
    if (std::this_thread::get_id() == shared_->thread.get_id()) return;
    std::unique_lock g(shared_->lock);
    shared_->drained_changed.wait(g, [this] { return shared_->drained; });
}

HttpClient::LaneLoad HttpClient::lane_load(HttpLane lane) const {
    std::lock_guard g(shared_->lock);
    const auto i = static_cast<std::size_t>(lane);
    return {shared_->running[i], shared_->waiting[i].size()};
}

const std::string* HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (k == name) return &v;
    }
    return nullptr;
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)), shared_(new Shared) {}

HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientOptions options) {
    std::call_once(curl_init_once, [] { curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!curl_ready) return std::unexpected("libcurl could not be initialised");
    std::shared_ptr<HttpClient> client(new HttpClient(std::move(options)));
    if (!client->shared_->share || !client->shared_->multi)
        return std::unexpected("libcurl share could not be created");
    if (!client->options_.extra_ca_pem.empty()) {
        client->shared_->extra_cas = parse_certificates(client->options_.extra_ca_pem);
        if (client->shared_->extra_cas.empty()) return std::unexpected("extra_ca_pem holds no valid certificate");
    }
    Shared& shared = *client->shared_;
    for (std::size_t lane = 0; lane < kHttpLanes; ++lane) shared.limits[lane] = std::max(1u, client->options_.lane_limits[lane]);
    shared.thread = spawn_named_thread("network", [&shared] { shared.run(); });
    return client;
}

namespace {

// What a failed TLS handshake or certificate check comes to, in words for the log.
std::string describe_tls_failure(CURL* easy, CURLcode code, std::string_view error_text) {
    // libcurl checks the host name itself once OpenSSL accepted the chain; its words tell.
    if (error_text.find("subject name") != std::string_view::npos || error_text.find("host name") != std::string_view::npos)
        return "the service's certificate is for another host name";
    long verify = X509_V_OK;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    switch (verify) {
        case X509_V_OK: break;
        case X509_V_ERR_CERT_HAS_EXPIRED: return "the service's certificate has expired";
        case X509_V_ERR_CERT_NOT_YET_VALID: return "the service's certificate is not valid yet";
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH: return "the service's certificate is for another host name";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return "the service's certificate is not from a trusted authority";
        case X509_V_ERR_CERT_REVOKED: return "the service's certificate is revoked";
        default:
            return std::string("the service's certificate is not trusted: ") + X509_verify_cert_error_string(verify);
    }
    if (code == CURLE_PEER_FAILED_VERIFICATION) return "the service's certificate was refused: " + std::string(error_text);
    return "the TLS handshake failed: " + std::string(error_text);
}

bool tls_failure(CURLcode code) {
    return code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION ||
           code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_CIPHER || code == CURLE_SSL_ISSUER_ERROR ||
           code == CURLE_SSL_PINNEDPUBKEYNOTMATCH || code == CURLE_SSL_INVALIDCERTSTATUS;
}

// The origin a failure is logged with: never the path or query, which may carry what the page sent.
std::string origin_text(std::string_view url) {
    auto parsed = parse_url(url);
    return parsed ? parsed->origin().serialize() : std::string("the service");
}

// The outcome of a transfer that libcurl ended with `code`.
HttpClient::Result outcome(Transfer& t, CURLcode code) {
    using Kind = HttpError::Kind;
    CURL* h = t.easy.get();
    const auto foreign = [] {
        return std::unexpected(HttpError{Kind::foreign_origin, "the reply would come from another origin"});
    };
    if (t.headers.foreign) return foreign();
    long head_status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &head_status);
    if (t.body.over || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(HttpError{
            Kind::too_large, "the reply is larger than " + std::to_string(t.body.limit) + " bytes", head_status});
    }
    if (code != CURLE_OK) {
        std::string message = t.error_text[0] ? t.error_text : curl_easy_strerror(code);
        Kind kind = Kind::other;
        if (code == CURLE_OPERATION_TIMEDOUT) {
            // The low-speed rule ends a transfer with the same code as its deadline; its text tells.
            kind = message.find("too slow") != std::string::npos ? Kind::stalled : Kind::timeout;
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            kind = Kind::cancelled;
            message = "cancelled: the program is closing";
        } else if (tls_failure(code)) {
            kind = Kind::tls;
            message = describe_tls_failure(h, code, message);
            log::warn(log::kLib, "TLS failure with {}: {}", origin_text(t.request.url), message);
        } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                   code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
                   code == CURLE_GOT_NOTHING) {
            kind = Kind::connect;
        } else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
            kind = Kind::invalid_request;
        } else if (code == CURLE_PARTIAL_FILE) {
            kind = Kind::malformed;
        }
        return std::unexpected(HttpError{kind, std::move(message), head_status});
    }
    if (t.framing.excess)
        return std::unexpected(
            HttpError{Kind::malformed, "the reply is longer than its Content-Length", head_status});
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.response.status);
    if (char* effective = nullptr; curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        t.response.url = effective;
    // libcurl's own reading of a Location may differ from ours: the answer's origin is checked
    // once more as libcurl saw it.
    if (t.asked) {
        auto from = parse_url(t.response.url);
        if (!from || !same_origin(*t.asked, from->origin())) return foreign();
    }
    return std::move(t.response);
}

}  // namespace

void HttpClient::Shared::finish(CURL* easy, CURLcode code) {
    auto found = active.find(easy);
    if (found == active.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    active.erase(found);
    curl_multi_remove_handle(multi, easy);
    {
        std::lock_guard g(lock);
        --running[static_cast<std::size_t>(transfer->request.lane)];
    }
    Result result = outcome(*transfer, code);
    if (!result) release_large_body(transfer->response.body);
    transfer->done(std::move(result));
}

void HttpClient::start(const HttpRequest& request, std::function<void(Result)> done) const {
    using Kind = HttpError::Kind;
    const auto refuse = [&done](Kind kind, std::string message) {
        done(std::unexpected(HttpError{kind, std::move(message)}));
    };
    for (const auto& [name, value] : request.headers) {
        if (!header_safe(name) || !header_safe(value) || name.empty()) return refuse(Kind::invalid_request, "invalid header " + name);
    }
    if (!header_safe(request.method) || request.method.empty()) return refuse(Kind::invalid_request, "invalid method");

    auto transfer = std::make_unique<Transfer>();
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) return refuse(Kind::other, "libcurl handle could not be created");
    transfer->request = request;
    transfer->done = std::move(done);
    const HttpRequest& r = transfer->request;  // the copy, which lives as long as the transfer
    CURL* h = transfer->easy.get();

    curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer->error_text);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, r.redirects == HttpRedirects::none ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Never hand credentials to another host, port or scheme after a redirect.
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!shared_->extra_cas.empty()) {
        // Called with the OpenSSL context after libcurl loaded the system's roots into it.
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* ssl_ctx, void* user) -> CURLcode {
            X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
            for (const auto& cert : static_cast<const Shared*>(user)->extra_cas) X509_STORE_add_cert(store, cert.get());
            return CURLE_OK;
        });
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, shared_.get());
    }
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    auto timeout = r.timeout ? r.timeout : options_.total_timeout;
    if (timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout->count()));
    // No byte for the minimum-progress window ends the transfer, whatever its deadline.
    const long window = std::max<long>(1, static_cast<long>(options_.min_progress.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, window);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, window);

    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    if (r.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (r.body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    }

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : r.headers) {
        std::string line = name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" pause before a body.
    headers = curl_slist_append(headers, "Expect:");
    transfer->header_list.reset(headers);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    transfer->body = BodySink{&transfer->response.body, r.max_body.value_or(options_.max_body)};
    // A declared length over the limit is refused before any of the body is read.
    if (transfer->body.limit > 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->body.limit));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer->body);
    // A URL this parser cannot read has no origin to keep to: nothing is followed then.
    if (r.redirects == HttpRedirects::same_origin) {
        if (auto url = parse_url(r.url)) {
            transfer->asked = url->origin();
        } else {
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        }
    }
    transfer->headers = HeaderSink{&transfer->response, h, transfer->asked};
    transfer->headers.body = &transfer->body;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer->headers);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &on_debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &transfer->framing);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    shared_->submit(std::move(transfer));
}

HttpClient::Result HttpClient::send_blocking(const HttpRequest& request) const {
    std::promise<Result> promise;
    auto future = promise.get_future();
    start(request, [&promise](Result result) { promise.set_value(std::move(result)); });
    return future.get();
}

Task<HttpClient::Result> HttpClient::send(Runtime&, HttpRequest request) const {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
        [this](auto handler, HttpRequest r) {
            auto ex = asio::get_associated_executor(handler);
            // Shared, since std::function needs a copyable callable and the handler is move-only.
            auto held = std::make_shared<decltype(handler)>(std::move(handler));
            start(r, [held, ex](Result result) {
                asio::post(ex, [held, result = std::move(result)]() mutable { std::move(*held)(std::move(result)); });
            });
        },
        asio::use_awaitable, std::move(request));
}

}  // namespace orvane
