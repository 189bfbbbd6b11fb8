#include "core/http.hpp"

#include "core/ascii.hpp"
#include "core/url.hpp"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace orvane {

std::string bearer_value(std::string_view token) { return "Bearer " + std::string(token); }

void set_bearer(HttpRequest& request, std::string_view token) {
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

// Connections, TLS sessions and DNS answers are shared between the transfers of one client.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::vector<X509Ptr> extra_cas;  // added to each TLS context next to the system's roots

    // The transfers in flight, each on a multi handle of its own that close() can wake.
    std::mutex transfers_lock;
    std::vector<CURLM*> transfers;
    std::atomic<bool> closed{false};

    CURLcode perform(CURL* easy);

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
    }
    ~Shared() {
        if (share) curl_share_cleanup(share);
    }
};

// Runs one transfer to its end, or until the client is closed (CURLE_ABORTED_BY_CALLBACK). A
// blocking easy transfer could only be stopped from its progress callback, about once a second;
// its own multi handle lets close() wake the wait at once.
CURLcode HttpClient::Shared::perform(CURL* easy) {
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    if (!multi) return CURLE_OUT_OF_MEMORY;
    {
        std::lock_guard g(transfers_lock);
        if (closed.load()) return CURLE_ABORTED_BY_CALLBACK;
        transfers.push_back(multi.get());
    }
    CURLcode result = CURLE_OK;
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
    } else {
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                CURLMsg* done = curl_multi_info_read(multi.get(), &left);
                result = done && done->msg == CURLMSG_DONE ? done->data.result : CURLE_FAILED_INIT;
                break;
            }
            if (closed.load()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            // A wake-up given before the wait begins ends the wait at once.
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        curl_multi_remove_handle(multi.get(), easy);
    }
    // Out of the list before the handle goes, so close() never wakes a freed handle.
    std::lock_guard g(transfers_lock);
    std::erase(transfers, multi.get());
    return result;
}

void HttpClient::close() const {
    std::lock_guard g(shared_->transfers_lock);
    shared_->closed.store(true);
    for (CURLM* multi : shared_->transfers) curl_multi_wakeup(multi);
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
    if (!client->shared_->share) return std::unexpected("libcurl share could not be created");
    if (!client->options_.extra_ca_pem.empty()) {
        client->shared_->extra_cas = parse_certificates(client->options_.extra_ca_pem);
        if (client->shared_->extra_cas.empty()) return std::unexpected("extra_ca_pem holds no valid certificate");
    }
    return client;
}

std::expected<HttpResponse, HttpError> HttpClient::send_blocking(const HttpRequest& request) const {
    using Kind = HttpError::Kind;
    for (const auto& [name, value] : request.headers) {
        if (!header_safe(name) || !header_safe(value) || name.empty())
            return std::unexpected(HttpError{Kind::invalid_request, "invalid header " + name});
    }
    if (!header_safe(request.method) || request.method.empty())
        return std::unexpected(HttpError{Kind::invalid_request, "invalid method"});

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return std::unexpected(HttpError{Kind::other, "libcurl handle could not be created"});
    CURL* h = curl.get();
    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.redirects == HttpRedirects::none ? 0L : 1L);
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
    auto timeout = request.timeout ? request.timeout : options_.total_timeout;
    if (timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout->count()));

    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (request.body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" pause before a body.
    headers = curl_slist_append(headers, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, &curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    BodySink sink{&response.body, request.max_body.value_or(options_.max_body)};
    // A declared length over the limit is refused before any of the body is read.
    if (sink.limit > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // A URL this parser cannot read has no origin to keep to: nothing is followed then.
    std::optional<Origin> asked;
    if (request.redirects == HttpRedirects::same_origin) {
        if (auto url = parse_url(request.url)) {
            asked = url->origin();
        } else {
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        }
    }
    HeaderSink headers_sink{&response, h, asked};
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers_sink);
    FramingWatch framing;
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &on_debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &framing);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    CURLcode code = shared_->perform(h);
    const auto foreign = [] {
        return std::unexpected(HttpError{Kind::foreign_origin, "the reply would come from another origin"});
    };
    if (headers_sink.foreign) return foreign();
    long head_status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &head_status);
    if (sink.over || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(HttpError{
            Kind::too_large, "the reply is larger than " + std::to_string(sink.limit) + " bytes", head_status});
    }
    if (code != CURLE_OK) {
        std::string message = error_text[0] ? error_text : curl_easy_strerror(code);
        Kind kind = Kind::other;
        if (code == CURLE_OPERATION_TIMEDOUT) {
            kind = Kind::timeout;
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            kind = Kind::cancelled;
            message = "cancelled: the program is closing";
        } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                   code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_SSL_CONNECT_ERROR ||
                   code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
                   code == CURLE_GOT_NOTHING) {
            kind = Kind::connect;
        } else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
            kind = Kind::invalid_request;
        } else if (code == CURLE_PARTIAL_FILE) {
            kind = Kind::malformed;
        }
        return std::unexpected(HttpError{kind, std::move(message), head_status});
    }
    if (framing.excess)
        return std::unexpected(
            HttpError{Kind::malformed, "the reply is longer than its Content-Length", head_status});
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (char* effective = nullptr; curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.url = effective;
    // libcurl's own reading of a Location may differ from ours: the answer's origin is checked
    // once more as libcurl saw it.
    if (asked) {
        auto from = parse_url(response.url);
        if (!from || !same_origin(*asked, from->origin())) return foreign();
    }
    return response;
}

Task<std::expected<HttpResponse, HttpError>> HttpClient::send(Runtime& runtime, HttpRequest request) const {
    return runtime.blocking([this, request = std::move(request)] { return send_blocking(request); });
}

}  // namespace orvane
