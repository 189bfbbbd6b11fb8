// The GTK shell's scheme: the pages compiled into the program, served to the web views with their
// MIME type and, for HTML, the content security policy.
#include <libsoup/soup.h>

#include "core/panic.hpp"
#include "platform/assets.hpp"
#include "platform/gtk_shell.hpp"

namespace orvane::platform {

namespace {

struct SoupHeadersUnref {
    void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};

// Answers a request from a text body without copying it: the bytes borrow the string's buffer, and
// the string is deleted when their last reference goes. The local handles drop only this
// function's own references.
void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body, const char* mime_type) {
    // Taken before the move below, which leaves the body without its contents.
    auto size = static_cast<gint64>(body.size());
    // On the heap because the stream may still be read after this function has returned.
    auto* held = new std::string(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), mime_type);
    std::unique_ptr<SoupMessageHeaders, SoupHeadersUnref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Type", mime_type);
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// Routes are tried in the order they were added, so a narrower prefix must be set before a wider
// one that covers it.
void GtkShell::set_route(std::string prefix, RouteHandler handler) {
    routes_.emplace_back(std::move(prefix), std::move(handler));
}

// A prefix matches whole path segments: "/map" takes "/map" and "/map/3" but not "/maps". The
// pointer refers to the entry in routes_, so it is for immediate use and not for keeping.
const RouteHandler* GtkShell::route_for(std::string_view path) const {
    for (const auto& [prefix, handler] : routes_) {
        if (path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/')) return &handler;
    }
    return nullptr;
}

// A route answers later, from its own work; the request is held until then and finished on the
// main thread.
void GtkShell::serve_route(WebKitURISchemeRequest* request, const RouteHandler& handler, std::string path) {
    // Takes a reference of its own, dropped with the last copy of the callback. It is shared
    // because the task goes into a std::function, which must be copyable.
    std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), GObjectUnref{});
    handler(std::move(path), [this, held](RouteResult result) {
        // The shell is captured as a bare pointer, so a handler must answer while the shell lives.
        // The task is mutable so that the result can be moved out of it.
        dispatch([held, result = std::move(result)]() mutable {
            if (result) {
                respond(held.get(), 200, "OK", std::move(*result), "application/octet-stream");
            } else {
                // Whatever the route's error, the page sees a 404 with the error's text as its
                // body.
                respond(held.get(), 404, "Not Found", std::move(result.error()), "text/plain; charset=utf-8");
            }
        });
    });
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    guard_c_callback([&] { static_cast<GtkShell*>(self)->serve(request); });
}

// Routes are asked before the assets, so a route hides an asset at the same path. A null path
// counts as "/" for both.
void GtkShell::serve(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (const RouteHandler* route = route_for(path ? path : "/")) {
        serve_route(request, *route, path ? path : "/");
        return;
    }
    std::optional<AssetResponse> answer;
    if (options_.assets) answer = options_.assets->get(path ? path : "/");
    if (!answer) {
        // With no asset store, or no asset at this path, the load itself fails; unlike a route's
        // error, the page gets no status or body.
        GErrorPtr error(
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not available"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    auto size = static_cast<gint64>(answer->body.size());
    // The same lending as in respond, here with a byte vector: it lives on the heap until the
    // stream's bytes are released.
    auto* body = new std::vector<std::uint8_t>(std::move(answer->body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), answer->mime_type.c_str());
    std::unique_ptr<SoupMessageHeaders, SoupHeadersUnref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Type", answer->mime_type.c_str());
    // The policy reaches the page only as a response header, so it must be appended before the
    // headers are handed over; an asset without one is sent with its type alone.
    if (answer->content_security_policy) {
        soup_message_headers_append(headers.get(), "Content-Security-Policy",
                                    answer->content_security_policy->c_str());
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace orvane::platform
