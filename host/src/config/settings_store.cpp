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
#include "config/hotkey_clash.hpp"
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

// The temporary-file route: write, flush, rename, flush the folder.
// Fails with the system's reason alone, as the settings log line gives it.
std::expected<void, std::string> write_through_temp(const fs::path& dir, const std::string& text, WriteStageHook hook) {
    int code = 0;
    platform::AtomicWrite options{.mode = 0600, .temp_name = std::string(kSettingsTempName), .error_code = &code};
    if (hook) options.before_rename = [hook] { hook(WriteStage::temp_written); };
    auto written = platform::write_file_atomically(dir / kSettingsFileName, text, std::move(options));
    if (!written && code != 0) return std::unexpected(os_error(code));
    return written;
}

// The fall-back: overwrite settings.json in place, never cut before the new text is on disk
// (white space after a JSON document is allowed, so the padding reads as the same document).
int write_in_place(const fs::path& dir, const std::string& text, WriteStageHook hook) {
    std::function<void()> after_write;
    if (hook) after_write = [hook] { hook(WriteStage::in_place_written); };
    return platform::write_file_in_place(dir / kSettingsFileName, text, after_write);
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
    std::optional<platform::FileError> refused;
    for (int attempt = 0; attempt < kReadAttempts && !text; ++attempt) {
        if (attempt > 0) clock.sleep_for(retry_delay);
        auto bytes = platform::read_regular_file(file, kMaxSettingsBytes);
        if (bytes && is_valid_utf8(*bytes)) {
            text = std::move(*bytes);
        } else {
            refused = bytes ? platform::FileError{platform::FileRefusal::failed, EILSEQ} : bytes.error();
        }
    }
    if (!text) {
        const std::string reason = refused->code == EILSEQ ? "not UTF-8" : platform::describe(*refused);
        // A file past the cap is a regular file of the player's that no save of this program
        // makes: it is kept aside, moved under its own name (never read through a link), as the
        // repair path keeps a damaged one. A link, FIFO or device in its place is left alone.
        const fs::path backup = dir / fmt::format("{}{}", kSettingsBackupPrefix, ::getpid());
        if (refused->refusal == platform::FileRefusal::too_large && ::rename(file.c_str(), backup.c_str()) == 0) {
            log::warn(log::kConfig, "settings file refused ({}), kept as {}, starting from the defaults", reason,
                      backup.filename().string());
        } else {
            log::warn(log::kConfig, "settings file refused ({}), starting from the defaults", reason);
        }
        return Settings::default_();
    }

    if (auto decoded = Settings::deserialize(*text)) return migrate_settings(std::move(*decoded));

    // The backup holds the bytes read, written as a file of its own: never a copy through a link.
    (void)platform::write_file_atomically(dir / fmt::format("{}{}", kSettingsBackupPrefix, ::getpid()), *text);
    Settings repaired = Settings::default_();
    if (auto value = json::parse(*text)) repaired = load_settings_lenient(repaired, *value);
    return migrate_settings(std::move(repaired));
}

Settings load_settings() {
    auto dir = platform::app_data_dir();
    return dir ? load_settings(*dir) : Settings::default_();
}

// --- Write -------------------------------------------------------------------------------------

std::expected<void, std::string> write_settings_file(const fs::path& dir, const Settings& settings,
                                                     WriteStageHook hook) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(ec.message());
    const std::string text = settings.serialize(json::Layout::pretty);
    if (auto through_temp = write_through_temp(dir, text, hook); !through_temp) {
        log::warn(log::kConfig, "settings rename failed, writing in place: {}", through_temp.error());
        fs::remove(dir / kSettingsTempName, ec);
        if (const int in_place = write_in_place(dir, text, hook); in_place != 0) {
            return std::unexpected(os_error(in_place));
        }
    }
    return {};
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
    if (auto clash = find_hotkey_clash(base.hotkeys, next.hotkeys)) {
        log::warn(log::kConfig, "settings save refused: key {} is taken", clash->key);
        return std::unexpected(hotkey_clash_text(*clash));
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
