/*
 * Finds a newer version of the program and, on request, downloads it, verifies it and puts it in
 * place of the running executable. A check builds the endpoint, fetches the manifest, compares the
 * two versions and leaves the update it found in `updates.pending`. An install takes that record
 * out, so it can do nothing until a check has stored one. The package stays in memory while the
 * blocking pool verifies its signature and replaces the file; the restart is requested only after
 * that. Installs that overlap share one run through `updates.installing`, which is read and
 * changed under `install_lock`.
 */
#include "auth/updates.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <memory>
#include <mutex>

#include "kernel/main_thread.hpp"
#include "kernel/manifest.hpp"
#include "auth/minisign.hpp"
#include "auth/service_urls.hpp"
#include "core/base64.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/url.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"

namespace orvane {

namespace {

// Put before the reason of each failure that comes after a pending update was taken; having no
// update to take is answered with kNoUpdate alone.
constexpr std::string_view kInstallFailed = "Cập nhật thất bại: ";
constexpr std::string_view kManifestPath = "/launcher/latest.json";

// ---- semantic versions ---------------------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
// The empty test is needed because std::all_of is true for an empty range, which would make "" a
// number.
bool is_numeric(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// One of the three core numbers: "0" passes, "01" is refused. A value over 64 bits, such as
// 18446744073709551616, makes from_chars report an error and gives none instead of a wrapped
// number.
std::optional<std::uint64_t> parse_core_number(std::string_view s) {
    if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Dot-separated identifiers, each non-empty and of [0-9A-Za-z-]; with `numeric_rule`, numeric
// ones have no leading zero.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rule) {
    std::vector<std::string> out;
    for (;;) {
        auto dot = s.find('.');
        // Without a dot, `dot` is npos and substr takes the whole rest. An empty piece ends the
        // parse, so "a..b" fails at its second identifier and "a." at the empty rest after the
        // dot.
        std::string_view id = s.substr(0, dot);
        if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return std::nullopt;
        // compare_identifier ranks numbers by their length first and relies on this rule: with
        // "01" let through, it would rank above "2". Build metadata is never compared, so it is
        // parsed without the rule.
        if (numeric_rule && is_numeric(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
        out.emplace_back(id);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

// Orders two pre-release identifiers. Numbers stay text and are never converted, so one of any
// length compares without overflow: "9" against "10" is decided by the lengths 1 and 2.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool an = is_numeric(a);
    const bool bn = is_numeric(b);
    if (an && bn) {
        // No leading zeros: the longer number is the greater one.
        if (auto c = a.size() <=> b.size(); c != 0) return c;
        // For digit strings of equal length, character order is also numeric order. The `<=> 0`
        // turns the int of compare() into an ordering.
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below one with letters or hyphens, so 1.0.0-7 comes before
    // 1.0.0-alpha.
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// ---- the manifest --------------------------------------------------------------------------------

struct ManifestPackage {
    std::string url;
    std::string signature;
    static constexpr auto json_fields() {
        return json::fields(json::field("url", &ManifestPackage::url).required(),
                            json::field("signature", &ManifestPackage::signature).required());
    }
};

struct UpdateManifest {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    // Kept as an undecoded value so that only the entry of the running target is decoded later. A
    // malformed entry for another target therefore does not fail the check.
    std::optional<json::Value> platforms;
    // Not marked as required, because a manifest with `platforms` needs neither;
    // read_update_manifest demands both when `platforms` is absent.
    std::optional<std::string> url;
    std::optional<std::string> signature;
    static constexpr auto json_fields() {
        using M = UpdateManifest;
        return json::fields(json::field("version", &M::version).required(), json::field("notes", &M::notes),
                            json::field("pub_date", &M::pub_date), json::field("platforms", &M::platforms),
                            json::field("url", &M::url), json::field("signature", &M::signature));
    }
};

// An unlisted status gives the empty text, which status_text takes as the sign to print the number
// alone. The views point to string literals, so they stay valid after the return.
std::string_view reason_phrase(long status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 511: return "Network Authentication Required";
        default: return "";
    }
}

// The setting is the base64 of a whole key file, so it is decoded once here before the file's own
// text is parsed. Both the check and the install come through here, and each gets the reason as
// text.
std::expected<MinisignPublicKey, std::string> settings_key(const UpdaterSettings& settings) {
    auto file = base64_decode(settings.public_key);
    if (!file) return std::unexpected("The public key is not valid base64");
    return parse_minisign_public_key(*file);
}

// The updater for one endpoint: refuses an endpoint or a key it cannot use.
std::expected<MinisignPublicKey, std::string> prepare_updater(const UpdaterSettings& settings, const Url& endpoint) {
    // Stricter than update_endpoint_allowed, which accepts plain http on the local host. Such an
    // endpoint passes there but stops here unless the settings allow insecure transport.
    if (endpoint.scheme != "https" && !settings.insecure_transport_allowed)
        return std::unexpected("The update endpoint " + endpoint.href() + " does not use https");
    // check_update uses this result only to learn whether the key can be read;
    // download_and_install parses the key again for the verification.
    return settings_key(settings);
}

// `settings` is a reference that is read after the suspension, so the caller must keep it alive
// until the task ends. Both a failed transfer and an unreadable manifest come back as error text.
Task<std::expected<std::optional<UpdateRecord>, std::string>> run_check(App& app, const UpdaterSettings& settings,
                                                                        std::string endpoint) {
    HttpRequest request;
    request.url = std::move(endpoint);
    request.headers.emplace_back("Accept", "application/json");
    request.max_body = answer_limit::update_manifest.bytes;
    auto sending = app.service.http->send(app.runtime, std::move(request));
    auto reply = co_await std::move(sending);
    if (!reply) co_return std::unexpected("Could not fetch the update manifest: " + reply.error().message);
    co_return read_update_manifest(reply->status, reply->body, settings);
}

// Everything after the download, off the runtime's threads: nothing is written unless the
// signature holds.
std::expected<void, std::string> verify_and_install(const std::string& package, const UpdateRecord& record,
                                                    const MinisignPublicKey& key,
                                                    const std::optional<std::filesystem::path>& executable) {
    auto signature = base64_decode(record.signature);
    if (!signature) return std::unexpected("The signature is not a valid minisign signature");
    if (auto verified = verify_minisign(package, *signature, key); !verified) return verified;
    // Tested after the signature, so a bad package is reported as such even when the path is
    // unknown. Success therefore implies a known path, and download_and_install relies on that
    // when it dereferences it.
    if (!executable) return std::unexpected("The running program's path is unknown");
    return platform::replace_executable(*executable, package);
}

}  // namespace

// ---- public functions ----------------------------------------------------------------------------

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    // The core numbers compare as integers from the most significant down, so 1.2.10 is above
    // 1.2.9. `build` is left out, which makes 1.0.0+a and 1.0.0+b equal.
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its pre-releases.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
    }
    // When all shared identifiers are equal, the longer list ranks higher: alpha (1) is below
    // alpha.1 (2). Two releases have empty lists and come out equal.
    return a.pre.size() <=> b.pre.size();
}

// Cuts the text from its end: "1.2.3-rc.1+b-7" first gives up the build "b-7", then the
// pre-release {"rc", "1"}, and leaves "1.2.3". The build has to go first because it may contain a
// hyphen, which would otherwise be taken for the start of a pre-release. A leading "v" is refused,
// since "v1" is not a number.
std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        if (!parse_identifiers(text.substr(plus + 1), false)) return std::nullopt;
        v.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
    }
    // Only the first hyphen separates; later ones belong to the identifiers, so "1.0.0-x-y" has
    // the single identifier "x-y".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = parse_core_number(text.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        text = i < 2 ? text.substr(dot + 1) : std::string_view();
    }
    return v;
}

bool update_endpoint_allowed(std::string_view endpoint) {
    auto url = parse_url(endpoint);
    if (!url) return false;
    // The hosts are compared whole, so a longer name that merely begins with "localhost" does not
    // pass over plain http.
    return url->scheme == "https" || url->host == "127.0.0.1" || url->host == "localhost";
}

std::string status_text(long status) {
    std::string_view reason = reason_phrase(status);
    // A status without a known phrase shows only its number: 599 becomes "`599`", with no trailing
    // space.
    return reason.empty() ? fmt::format("`{}`", status) : fmt::format("`{} {}`", status, reason);
}

std::expected<std::optional<UpdateRecord>, std::string> read_update_manifest(long status, std::string_view body,
                                                                             const UpdaterSettings& settings) {
    // Must come before the range test: 204 lies within 200 to 299 and has no body, so it would
    // otherwise end as a manifest that cannot be decoded.
    if (status == 204) return std::nullopt;
    if (status < 200 || status > 299)
        return std::unexpected("The update manifest request failed with status: " + status_text(status));
    auto manifest = json::decode<UpdateManifest>(body);
    if (!manifest) return std::unexpected("The update manifest could not be read: " + manifest.error().describe());
    auto offered = parse_semver(manifest->version);
    if (!offered) return std::unexpected("The update manifest's version is not a semantic version: " + manifest->version);
    auto running = parse_semver(settings.current_version);
    if (!running) return std::unexpected("The running version is not a semantic version: " + settings.current_version);
    // With 1.4.0 running, 1.4.1 goes on, while 1.4.0, 1.4.0-rc.1 and 1.4.0+2 give no update. The
    // package is looked at only after this, so a flawed package entry in a manifest that offers
    // nothing newer is not an error.
    if (!(*offered > *running)) return std::nullopt;

    // The last two members, `url` and `signature`, start empty. One of the branches below fills
    // both or returns an error, so no record leaves here without having gone through one of them.
    UpdateRecord record{manifest->version, manifest->notes, manifest->pub_date, {}, {}};
    // When `platforms` is present it decides alone: a missing target is an error, and the
    // top-level `url` and `signature` are not used as a fallback.
    if (manifest->platforms) {
        if (!manifest->platforms->if_object())
            return std::unexpected(std::string("The update manifest's `platforms` is not an object"));
        const json::Value* entry = manifest->platforms->find(settings.target);
        if (!entry)
            return std::unexpected("The platform `" + settings.target + "` was not found in the update manifest");
        auto package = json::decode_value<ManifestPackage>(*entry);
        if (!package)
            return std::unexpected("The update manifest's `" + settings.target + "` entry could not be read: " +
                                   package.error().describe());
        record.url = std::move(package->url);
        record.signature = std::move(package->signature);
    } else {
        if (!manifest->url || !manifest->signature)
            return std::unexpected(std::string("The update manifest names no package: `url` and `signature` are required"));
        record.url = std::move(*manifest->url);
        record.signature = std::move(*manifest->signature);
    }
    return record;
}

// The one instance is static, so references to it held by suspended tasks stay valid. Callers that
// arrive during the first setup wait in call_once and then see the settings filled in. `target`,
// the download timeout and the size limit keep their defaults.
Updates& process_updates() {
    static Updates updates;
    static std::once_flag once;
    std::call_once(once, [] {
        const Manifest& m = manifest();
        updates.settings.public_key = std::string(m.updater.public_key);
        updates.settings.insecure_transport_allowed = m.updater.insecure_transport_allowed;
        updates.settings.current_version = std::string(m.version);
        updates.executable = []() -> std::optional<std::filesystem::path> {
            auto path = platform::executable_path();
            // An empty path becomes none here, so users of `executable` have a single case to
            // test.
            if (path.empty()) return std::nullopt;
            return path;
        };
        // The new executable replaces this process on the main thread, after the answers and
        // events queued before it.
        updates.restart = [](App& app, const std::filesystem::path& executable) {
            // The path is captured by copy because the queued work may run after the install, and
            // the path it passed in, are gone.
            queue_on_main_thread(app, [executable](App&) {
                log::info(log::kLib, "starting the installed update");
                // A successful exec replaces the process image without running destructors or exit
                // handlers, so log lines still buffered would be lost. Getting past the exec call
                // means that it failed.
                log::flush();
                std::string why = platform::exec_in_place(executable);
                log::error(log::kLib, "the installed update could not be started: {}", why);
            });
        };
    });
    return updates;
}

Task<std::string> check_update(App& app, Updates& updates) {
    // The answer of every early exit below. None of them touches `updates.pending`, so an update
    // found by an earlier check can still be installed.
    const std::string empty = json::encode(UpdateInfo{});

    // The portable marker and the endpoint (files: the blocking pool). The bases are resolved
    // afresh, so a config.json changed while the program runs reaches the next check; a base that
    // is refused checks nothing.
    auto locate = [&updates]() -> std::optional<std::string> {
        if (auto executable = updates.executable(); executable && executable->has_parent_path()) {
            struct stat info {};
            // Anything named "portable" beside the executable, file or directory, turns the check
            // off. A stat that fails for whatever reason counts as no marker, and an unknown
            // executable path skips the test.
            if (::stat((executable->parent_path() / "portable").c_str(), &info) == 0) return std::nullopt;
        }
        auto api_base = api_base_url();
        if (!api_base) return std::nullopt;
        return web_base_url(*api_base) + std::string(kManifestPath);
    };
    auto locating = app.runtime.blocking(std::move(locate));
    std::optional<std::string> endpoint = co_await std::move(locating);
    if (!endpoint) co_return empty;
    auto url = parse_url(*endpoint);
    if (!url || !update_endpoint_allowed(*endpoint)) co_return empty;

    // Done before the request, so an unusable key or transport costs no network traffic.
    if (auto prepared = prepare_updater(updates.settings, *url); !prepared) {
        log::info(log::kLib, "updater disabled: {}", prepared.error());
        co_return empty;
    }
    auto checking = run_check(app, updates.settings, *endpoint);
    auto found = co_await std::move(checking);
    if (!found) {
        log::info(log::kLib, "update check skipped: {}", found.error());
        co_return empty;
    }
    if (!*found) co_return empty;
    // Copies the version and the notes for the answer before the next statement moves the record
    // away; in the other order they would be read from a moved-from record.
    UpdateInfo info{true, (*found)->version, (*found)->notes};
    updates.pending.set(std::move(**found));
    co_return json::encode(info);
}

namespace {

// Takes the record by value, as it must outlive the suspensions here, while `app` and `updates`
// are references the caller has to keep alive. Each failure is returned with the install prefix,
// and the restart is reached only when all steps held.
Task<std::expected<void, std::string>> download_and_install(App& app, Updates& updates, UpdateRecord record) {
    auto failed = [](std::string why) { return std::unexpected(std::string(kInstallFailed) + why); };

    // Parsed before the download, so an unusable key ends the install without a package being
    // fetched.
    auto key = settings_key(updates.settings);
    if (!key) co_return failed(key.error());

    HttpRequest request;
    request.url = record.url;
    request.timeout = updates.settings.download_timeout;
    request.max_body = updates.settings.max_package_bytes;
    request.lane = HttpLane::update;
    // Release hosts hand packages out through redirects to their storage; the bytes count only
    // once the signature from the manifest holds.
    request.redirects = HttpRedirects::any;
    auto downloading = app.service.http->send(app.runtime, std::move(request));
    auto reply = co_await std::move(downloading);
    if (!reply) co_return failed("Download request failed: " + reply.error().message);
    if (reply->status < 200 || reply->status > 299)
        co_return failed("Download request failed with status: " + status_text(reply->status));

    // Asked before the file is replaced and reused for the restart. On Linux, /proc/self/exe no
    // longer gives the plain path once the running file has been replaced.
    std::optional<std::filesystem::path> executable = updates.executable();
    // Shared, so the work handed to the pool carries a pointer and copying that work does not copy
    // the package.
    auto package = std::make_shared<std::string>(std::move(reply->body));
    auto install = [package, record, key = *key, executable]() mutable {
        auto done = verify_and_install(*package, record, key, executable);
        // A package refused is hundreds of megabytes the program no longer holds.
        if (!done) release_large_body(*package);
        return done;
    };
    auto installing = app.runtime.blocking(std::move(install));
    std::expected<void, std::string> installed = co_await std::move(installing);
    if (!installed) co_return failed(installed.error());

    log::info(log::kLib, "update {} installed", record.version);
    // The dereference holds because verify_and_install fails without a path.
    updates.restart(app, *executable);
    co_return std::expected<void, std::string>();
}

}  // namespace

// Of two calls made after one check, the first takes the record and the second is answered with
// kNoUpdate. The second joins the running install only if another check has stored an update in
// between; its own record is then dropped unused.
Task<std::expected<void, std::string>> install_update(App& app, Updates& updates) {
    std::optional<UpdateRecord> record;
    std::shared_ptr<InstallRun> run;
    bool joined = false;
    {
        // The update is taken and the install joined or begun in one step, so that an install
        // ending meanwhile cannot leave this one to download the package again.
        std::lock_guard g(updates.install_lock);
        record = updates.pending.replace(std::nullopt);
        if (record) {
            joined = updates.installing != nullptr;
            if (!joined) updates.installing = std::make_shared<InstallRun>();
            // This copy of the pointer keeps the run alive for its waiters after
            // `updates.installing` has been reset.
            run = updates.installing;
        }
    }
    if (!record) co_return std::unexpected(std::string(kNoUpdate));
    if (joined) {
        for (;;) {
            // The outcome starts empty and is sent once, at the end of the run. After each wake it
            // is looked at again, so a wake alone is not taken for an answer.
            auto [outcome, seen] = run->outcome.borrow();
            if (outcome) co_return std::move(*outcome);
            auto waiting = run->outcome.changed(seen);
            co_await std::move(waiting);
        }
    }

    std::expected<void, std::string> result;
    // An exception must still close the run: otherwise joined callers would wait without end, and
    // later installs would join a run that no longer exists. They get an error text, while the
    // caller that owns the run gets the exception itself.
    try {
        auto installing = download_and_install(app, updates, std::move(*record));
        result = co_await std::move(installing);
    } catch (...) {
        {
            std::lock_guard g(updates.install_lock);
            updates.installing.reset();
        }
        run->outcome.send(std::unexpected(std::string(kInstallFailed) + "the install ended unexpectedly"));
        throw;
    }
    {
        // Cleared before the outcome is sent, so a caller that wakes and asks for another install
        // begins a new run instead of joining the finished one. The lock is released before the
        // waiters are notified.
        std::lock_guard g(updates.install_lock);
        updates.installing.reset();
    }
    run->outcome.send(result);
    co_return result;
}

Task<platform::CommandResult> check_update_command(App& app, CommandArgs) {
    auto checking = check_update(app, process_updates());
    co_return co_await std::move(checking);
}

Task<platform::CommandResult> install_update_command(App& app, CommandArgs) {
    auto installing = install_update(app, process_updates());
    auto installed = co_await std::move(installing);
    if (!installed) co_return std::unexpected(std::move(installed.error()));
    // Command answers are JSON text, and an install that succeeded has no value to give.
    co_return std::string("null");
}

}  // namespace orvane
