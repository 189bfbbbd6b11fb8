#pragma once
// Finding, verifying and installing a newer version of the program.
//
// The update manifest at the web base's "/launcher/latest.json" (status 204: no update) is a JSON
// object: `version` (semantic version), `notes` and `pub_date` (optional texts), and the package
// either in `platforms` (an object keyed by target, each member {url, signature}) or as `url`
// and `signature` directly. `signature` is the base64 of a minisign signature file. On Linux the
// target is "linux-x86_64" and the package is the program's executable itself: installing it
// replaces the running executable file atomically, and the program then starts it in its place.
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/app.hpp"
#include "kernel/commands.hpp"
#include "core/async.hpp"
#include "core/watch.hpp"
#include "core/guarded.hpp"
#include "core/json_record.hpp"

namespace orvane {

inline constexpr std::string_view kUpdateTarget = "linux-x86_64";
inline constexpr std::string_view kNoUpdate = "Không có bản cập nhật";

// The answer of check_update. Nothing found (or no check run) is the empty answer.
struct UpdateInfo {
    bool available = false;
    std::optional<std::string> version;
    std::optional<std::string> notes;

    static constexpr auto json_fields() {
        return json::fields(json::field("available", &UpdateInfo::available),
                            json::field("version", &UpdateInfo::version), json::field("notes", &UpdateInfo::notes));
    }
};

// What an install needs of a found update.
struct UpdateRecord {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;  // base64 of the minisign signature file
};

// Empty at start; a check that finds an update replaces it; an install takes it out.
using PendingUpdate = Guarded<std::optional<UpdateRecord>>;

// A semantic version (semver 2.0.0): precedence ignores build metadata.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;  // dot-separated pre-release identifiers
    std::string build;

    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};
std::optional<SemVer> parse_semver(std::string_view text);

// The update endpoint is used only over https, or on the host 127.0.0.1 or localhost exactly
// (in the URL parser's normal form). Any other plain-http host is refused, [::1] included.
bool update_endpoint_allowed(std::string_view endpoint);

// The updater's settings: the manifest's, with the running version and the target of this build.
struct UpdaterSettings {
    std::string public_key;  // base64 of a minisign public-key file
    bool insecure_transport_allowed = false;
    std::string current_version;
    std::string target = std::string(kUpdateTarget);
    std::chrono::milliseconds download_timeout = std::chrono::minutes(10);
    // The package is held in memory whole; a larger one is refused rather than read on.
    std::size_t max_package_bytes = 256 * 1024 * 1024;
};

// The manifest reply read against the settings: an update newer than the running version, none
// (status 204, or not newer), or an error text.
std::expected<std::optional<UpdateRecord>, std::string> read_update_manifest(long status, std::string_view body,
                                                                             const UpdaterSettings& settings);

// "`404 Not Found`"-style text of a status: the number and its reason phrase in backticks.
std::string status_text(long status);

// What the two commands work with. The program has one (process_updates); tests build their own.
// One install under way: a second install_update asked meanwhile waits for its outcome instead
// of downloading the package again.
struct InstallRun {
    Watch<std::optional<std::expected<void, std::string>>> outcome;
};

struct Updates {
    PendingUpdate pending;
    std::mutex install_lock;
    std::shared_ptr<InstallRun> installing;  // while an install runs
    UpdaterSettings settings;
    // The running executable's path; none when it cannot be determined.
    std::function<std::optional<std::filesystem::path>()> executable;
    // Starts the installed executable in place of the program.
    std::function<void(App&, const std::filesystem::path& executable)> restart;
};

// The manifest's updater settings, /proc/self/exe and a restart on the main thread.
Updates& process_updates();

// UpdateInfo as compact JSON. Never fails: every problem is the empty answer, and only a refused
// updater setup and a failed check are logged ("updater disabled: {}", "update check skipped: {}").
Task<std::string> check_update(App& app, Updates& updates);

// Takes the pending update, downloads it into memory, verifies its signature before anything is
// written, installs it and restarts. Errors: "Không có bản cập nhật", "Cập nhật thất bại: {}".
// Asked while an install runs (a check found the update again meanwhile), it takes the update and
// answers what the running install answers.
Task<std::expected<void, std::string>> install_update(App& app, Updates& updates);

Task<platform::CommandResult> check_update_command(App& app, CommandArgs args);
Task<platform::CommandResult> install_update_command(App& app, CommandArgs args);

}  // namespace orvane
