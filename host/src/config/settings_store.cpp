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

// A settings file is a few kilobytes; anything past this is not one. A save refuses to write a
// text past it, so a save never leaves a file that the next start would discard.
constexpr std::size_t kMaxSettingsBytes = 4 * 1024 * 1024;

// The backup copy's name: settings.json.bad-<pid>.
fs::path backup_path(const fs::path& dir) { return dir / fmt::format("{}{}", kSettingsBackupPrefix, ::getpid()); }

// Keeps the bytes of a damaged settings file as the backup copy, a file of its own written whole
// (never a copy through a link). Where no copy can be written (a full disk), the file itself is
// moved aside under the backup's name, so the next save cannot write over the player's only copy.
void keep_backup(const fs::path& dir, std::string_view bytes) {
    const fs::path backup = backup_path(dir);
    if (platform::write_file_atomically(backup, bytes, {.mode = 0600})) return;
    (void)::rename((dir / kSettingsFileName).c_str(), backup.c_str());
}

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
    bool too_large = false;                // the last read found the file past the size cap
    for (int attempt = 0; attempt < kReadAttempts && !text; ++attempt) {
        if (attempt > 0) clock.sleep_for(retry_delay);
        auto bytes = platform::read_regular_file(file, kMaxSettingsBytes);
        not_utf8.reset();
        too_large = false;
        if (bytes && is_valid_utf8(*bytes)) {
            text = std::move(*bytes);
        } else if (bytes) {
            not_utf8 = std::move(*bytes);
        } else {
            too_large = bytes.error().refusal == platform::FileRefusal::too_large;
        }
    }
    if (!text) {
        // Text that is not UTF-8 is still the player's file: its bytes are kept as they were. A
        // file past the cap is a regular file of the player's that no save of this program makes:
        // it is moved aside whole (never read through a link). A link, FIFO or device in its place
        // is left alone: a save replaces the name, never what it points to.
        if (not_utf8) {
            keep_backup(dir, *not_utf8);
        } else if (too_large) {
            (void)::rename(file.c_str(), backup_path(dir).c_str());
        }
        return Settings::default_();
    }

    auto decoded = Settings::deserialize(*text);
    if (decoded) return migrate_settings(std::move(*decoded));

    keep_backup(dir, *text);
    auto value = json::parse(*text);
    if (!value) return Settings::default_();
    return migrate_settings(load_settings_lenient(Settings::default_(), *value));
}

Settings load_settings() {
    auto dir = platform::app_data_dir();
    return dir ? load_settings(*dir) : Settings::default_();
}

// --- Write -------------------------------------------------------------------------------------

std::expected<void, std::string> write_settings_file(const fs::path& dir, const Settings& settings,
                                                     WriteStageHook hook) {
    std::error_code missing;
    if (fs::symlink_status(dir, missing).type() == fs::file_type::not_found) {
        if (auto made = platform::make_private_folder(dir); !made) {
            return std::unexpected(platform::describe(made.error()));
        }
    }
    const std::string text = settings.serialize(json::Layout::pretty);
    // The start-up load reads no file past the cap: a save never leaves one it would discard.
    if (text.size() > kMaxSettingsBytes) return std::unexpected(os_error(EFBIG));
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
