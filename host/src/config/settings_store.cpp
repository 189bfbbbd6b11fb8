#include "config/settings_store.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "kernel/flags.hpp"
#include "platform/data_dir.hpp"
#include "config/settings_repair.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace orvane {
namespace fs = std::filesystem;

namespace {

constexpr int kReadAttempts = 5;

std::string os_error(int err) { return std::system_category().message(err); }

// A settings file is a few kilobytes; anything past this is not one. A save refuses a text past
// it, so a save never leaves a file that the next start would discard.
constexpr std::size_t kMaxSettingsBytes = 4 * 1024 * 1024;

// The backup copy's name: settings.json.bad-<pid>.
fs::path backup_path(const fs::path& dir) { return dir / fmt::format("{}{}", kSettingsBackupPrefix, ::getpid()); }

// Keeps the bytes of a damaged settings file as the backup copy, a file of its own written whole
// (never a copy through a link). Where no copy can be written (a full disk), the file itself is
// moved aside under the backup's name, so the next save cannot write over the player's only copy.
// The backup's name, or why none could be kept.
std::expected<std::string, std::string> keep_backup(const fs::path& dir, std::string_view bytes) {
    const fs::path backup = backup_path(dir);
    auto copied = platform::write_file_atomically(backup, bytes, {.mode = 0600});
    if (copied) return backup.filename().string();
    if (::rename((dir / kSettingsFileName).c_str(), backup.c_str()) == 0) return backup.filename().string();
    return std::unexpected(copied.error());
}

// The defaults for a settings file that is there but of which nothing could be taken: crash
// reports stay off, since the file may have held the player's refusal of them, until the player's
// next save says otherwise.
Settings defaults_for_an_unreadable_file() {
    Settings settings = Settings::default_();
    settings.crashReports = false;
    return settings;
}

// One log line for a settings file that was not taken as it stood.
void log_load(std::string_view what, const std::expected<std::string, std::string>& backup, std::string_view outcome) {
    if (backup) {
        log::warn(log::kConfig, "settings file {}, kept as {}, {}", what, *backup, outcome);
    } else {
        log::warn(log::kConfig, "settings file {}, no backup kept ({}), {}", what, backup.error(), outcome);
    }
}

constexpr std::string_view kFromDefaults = "starting from the defaults with crash reports off until the next save";

void notify(const Settings& old, const Settings& now, const std::string& payload, SettingsEffects& effects,
            const SettingsWatch& watch) {
    effects.store_flags(now.overlay.showWithoutGame, now.crashReports);
    watch.saved(old, now);
    effects.emit_settings_changed(payload);
}

}  // namespace

// --- Load --------------------------------------------------------------------------------------

Settings load_settings(const fs::path& dir, Clock& clock, Clock::Duration retry_delay) {
    const fs::path file = dir / kSettingsFileName;
    std::error_code ec;
    (void)fs::status(file, ec);
    if (ec) return Settings::default_();

    std::optional<std::string> text;
    std::optional<std::string> not_utf8;  // the bytes of the last read, when they were not UTF-8
    std::optional<platform::FileError> refused;
    for (int attempt = 0; attempt < kReadAttempts && !text; ++attempt) {
        if (attempt > 0) clock.sleep_for(retry_delay);
        auto bytes = platform::read_regular_file(file, kMaxSettingsBytes);
        if (bytes && is_valid_utf8(*bytes)) {
            text = std::move(*bytes);
        } else if (bytes) {
            not_utf8 = std::move(*bytes);
            refused = platform::FileError{platform::FileRefusal::failed, EILSEQ};
        } else {
            not_utf8.reset();
            refused = bytes.error();
        }
    }
    if (!text) {
        if (not_utf8) {
            // Text that is not UTF-8 is still the player's file: its bytes are kept as they were.
            log_load("refused (not UTF-8)", keep_backup(dir, *not_utf8), kFromDefaults);
            return defaults_for_an_unreadable_file();
        }
        const std::string reason = platform::describe(*refused);
        // A file past the cap is a regular file of the player's that no save of this program
        // makes: it is kept aside, moved under its own name (never read through a link). A link,
        // FIFO or device in its place is left alone: a save replaces the name, never what it
        // points to.
        const fs::path backup = backup_path(dir);
        if (refused->refusal == platform::FileRefusal::too_large && ::rename(file.c_str(), backup.c_str()) == 0) {
            log_load(fmt::format("refused ({})", reason), backup.filename().string(), kFromDefaults);
        } else {
            log::warn(log::kConfig, "settings file refused ({}), {}", reason, kFromDefaults);
        }
        return defaults_for_an_unreadable_file();
    }

    auto decoded = Settings::deserialize(*text);
    if (decoded) return migrate_settings(std::move(*decoded));

    const auto backup = keep_backup(dir, *text);
    auto value = json::parse(*text);
    if (!value) {
        log_load(fmt::format("is not JSON ({})", value.error().describe()), backup, kFromDefaults);
        return defaults_for_an_unreadable_file();
    }
    Settings repaired = migrate_settings(load_settings_lenient(Settings::default_(), *value));
    if (repaired == Settings::default_()) {
        log_load(fmt::format("damaged ({}) with nothing readable", decoded.error().describe()), backup,
                 kFromDefaults);
        return defaults_for_an_unreadable_file();
    }
    log_load(fmt::format("damaged ({})", decoded.error().describe()), backup,
             "repaired onto the defaults, keeping every readable value");
    return repaired;
}

Settings load_settings() {
    auto dir = platform::app_data_dir();
    return dir ? load_settings(*dir) : Settings::default_();
}

// --- Write -------------------------------------------------------------------------------------

std::expected<void, std::string> write_settings_file(const fs::path& dir, const Settings& settings,
                                                     WriteStageHook hook) {
    const std::string text = settings.serialize(json::Layout::pretty);
    // A whole new file renamed over the old one, never a write into it: where the temporary file
    // cannot be written (a full disk, a quota, a read-only folder) the save fails and the file on
    // disk stays as it was, byte for byte.
    int code = 0;
    platform::AtomicWrite options{.mode = 0600, .temp_name = std::string(kSettingsTempName), .error_code = &code};
    if (hook) options.before_rename = [hook] { hook(WriteStage::temp_written); };
    auto written = platform::write_file_atomically(dir / kSettingsFileName, text, std::move(options));
    // The system's reason alone, as the player's error and the log line give it.
    if (!written && code != 0) return std::unexpected(os_error(code));
    return written;
}

// --- Commands ----------------------------------------------------------------------------------

std::string respond_settings(const Settings& settings) { return settings.serialize(json::Layout::compact); }

std::string get_settings(const Guarded<Settings>& current) { return respond_settings(current.get()); }

std::string default_settings() { return respond_settings(Settings::default_()); }

void SettingsEffects::store_flags(bool show_without_game, bool crash_reports) {
    SHOW_WITHOUT_GAME.store(show_without_game);
    CRASH_REPORTS_ENABLED.store(crash_reports);
    flags_changed();
}

SettingsStore::SettingsStore(SettingsWatch& settings, fs::path dir)
    : settings_(settings), dir_(std::move(dir)), notified_(settings.current.get()) {}

std::expected<std::string, std::string> SettingsStore::save(const json::Value& value, SettingsEffects& effects,
                                                             const json::Value* based_on) {
    std::lock_guard saving(save_mutex_);
    const Settings base = settings_.current.get();
    Settings next = based_on ? load_settings_lenient(base, apply_changed_leaves(base.serialize_value(), *based_on, value))
                             : load_settings_lenient(base, value);
    next.rev = base.rev;  // a rev in the page's value never counts
    validate_settings(next);
    if (next.serialize(json::Layout::pretty).size() > kMaxSettingsBytes) {
        log::warn(log::kConfig, "settings save refused: larger than {} bytes", kMaxSettingsBytes);
        return std::unexpected(std::string(kSettingsTooLargeText));
    }
    settings_.current.set(next);

    if (auto written = write_settings_file(dir_, next); !written) {
        log::error(log::kLib, "settings save failed: {}", written.error());
        return std::unexpected(fmt::format("Không lưu được cài đặt: {}", written.error()));
    }
    std::string reply = respond_settings(next);
    notify(notified_, next, reply, effects, settings_);
    notified_ = std::move(next);
    return reply;
}

SettingsStore::Ticket SettingsStore::take_ticket() {
    std::lock_guard g(turn_lock_);
    return Ticket(this, tickets_taken_++);
}

SettingsStore::Ticket::~Ticket() {
    if (store_) store_->finish_turn(number_);
}

void SettingsStore::finish_turn(std::uint64_t number) {
    {
        std::lock_guard g(turn_lock_);
        if (number != now_serving_) {
            done_out_of_turn_.push_back(number);
        } else {
            ++now_serving_;
            // Later tickets given up early are passed over now.
            for (auto it = std::find(done_out_of_turn_.begin(), done_out_of_turn_.end(), now_serving_);
                 it != done_out_of_turn_.end();
                 it = std::find(done_out_of_turn_.begin(), done_out_of_turn_.end(), now_serving_)) {
                done_out_of_turn_.erase(it);
                ++now_serving_;
            }
        }
    }
    turn_cv_.notify_all();
}

std::expected<std::string, std::string> SettingsStore::save(Ticket ticket, const json::Value& value,
                                                             SettingsEffects& effects, const json::Value* based_on) {
    {
        std::unique_lock g(turn_lock_);
        turn_cv_.wait(g, [&] { return now_serving_ == ticket.number_; });
    }
    return save(value, effects, based_on);
}

bool SettingsStore::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock g(turn_lock_);
    const std::uint64_t last = tickets_taken_;
    return turn_cv_.wait_for(g, limit, [&] { return now_serving_ >= last; });
}

std::expected<std::string, std::string> save_settings(SettingsStore& store, const json::Value& value,
                                                      SettingsEffects& effects) {
    return store.save(value, effects);
}

}  // namespace orvane
