#include "config/settings_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "kernel/flags.hpp"
#include "auth/data_dir.hpp"
#include "auth/service_urls.hpp"
#include "config/hotkey_clash.hpp"
#include "config/settings_repair.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "voice/rule.hpp"

namespace orvane {
namespace fs = std::filesystem;

namespace {

constexpr int kReadAttempts = 5;

std::string os_error(int err) { return std::system_category().message(err); }

// Closes a descriptor on every path out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the close's error (a delayed write error shows up here).
    int close() {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

// A settings file is a few kilobytes; anything past this is not one.
constexpr std::size_t kMaxSettingsBytes = 4 * 1024 * 1024;

std::expected<std::string, int> read_whole_file(const fs::path& path) {
    return platform::read_regular_file(path, kMaxSettingsBytes);
}

// Writes all of `data` at `offset`; 0 or the errno.
int write_all_at(int fd, std::string_view data, off_t offset) {
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

int fsync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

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

// The fall-back: overwrite settings.json in place. The file is never truncated before the new
// text is on disk: a text shorter than the old file is padded with spaces (white space after a
// JSON document is allowed), flushed, and only then is the file cut to the text's length.
int write_in_place(const fs::path& dir, const std::string& text, WriteStageHook hook) {
    const fs::path file = dir / kSettingsFileName;
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.valid()) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    const auto old_size = static_cast<std::size_t>(st.st_size);
    std::string padded = text;
    if (old_size > padded.size()) padded.append(old_size - padded.size(), ' ');
    if (const int err = write_all_at(fd.get(), padded, 0)) return err;
    if (const int err = fsync_retrying(fd.get())) return err;
    if (hook) hook(WriteStage::in_place_written);
    if (padded.size() != text.size()) {
        if (::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0) return errno;
        if (const int err = fsync_retrying(fd.get())) return err;
    }
    return fd.close();
}

void notify(const Settings& old, const Settings& now, const std::string& payload, SettingsEffects& effects) {
    effects.store_flags(now.overlay.showWithoutGame, now.crashReports);
    if (old.hotkeys != now.hotkeys) effects.register_hotkeys();
    if (old.autostart != now.autostart && !effects.profile_selected()) effects.switch_autostart(now.autostart);
    if (effects.voice_available() && (old.voice != now.voice || old.hotkeys.ptt != now.hotkeys.ptt)) {
        effects.voice_set_config(now.voice, now.hotkeys.ptt);
        const std::optional<std::string> token = effects.session_token();
        const bool signed_in = token.has_value();
        if (!voice_should_run(signed_in, old.voice.enabled) && voice_should_run(signed_in, now.voice.enabled)) {
            effects.voice_start(voice_url(effects.api_base()), *token);
        } else if (old.voice.enabled && !now.voice.enabled) {
            effects.voice_stop();
        }
    }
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
    for (int attempt = 0; attempt < kReadAttempts && !text; ++attempt) {
        if (attempt > 0) clock.sleep_for(retry_delay);
        auto bytes = read_whole_file(file);
        if (bytes && is_valid_utf8(*bytes)) text = std::move(*bytes);
    }
    if (!text) return Settings::default_();

    if (auto decoded = Settings::deserialize(*text)) return migrate_settings(std::move(*decoded));

    // The backup holds the bytes read, written as a file of its own: never a copy through a link.
    (void)platform::write_file_atomically(dir / fmt::format("{}{}", kSettingsBackupPrefix, ::getpid()), *text);
    Settings repaired = Settings::default_();
    if (auto value = json::parse(*text)) repaired = load_settings_lenient(repaired, *value);
    return migrate_settings(std::move(repaired));
}

Settings load_settings() {
    auto dir = app_data_dir();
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

SettingsStore::SettingsStore(Guarded<Settings>& current, fs::path dir)
    : current_(current), dir_(std::move(dir)), notified_(current.get()) {}

std::expected<std::string, std::string> SettingsStore::save(const json::Value& value, SettingsEffects& effects,
                                                             const json::Value* based_on) {
    std::lock_guard saving(save_mutex_);
    const Settings base = current_.get();
    Settings next = based_on ? load_settings_lenient(base, apply_changed_leaves(base.serialize_value(), *based_on, value))
                             : load_settings_lenient(base, value);
    next.rev = base.rev;  // a rev in the page's value never counts
    validate_settings(next);
    if (auto clash = find_hotkey_clash(base.hotkeys, next.hotkeys)) {
        log::warn(log::kConfig, "settings save refused: key {} is taken", clash->key);
        return std::unexpected(hotkey_clash_text(*clash));
    }
    current_.set(next);

    if (auto written = write_settings_file(dir_, next); !written) {
        log::error(log::kLib, "settings save failed: {}", written.error());
        return std::unexpected(fmt::format("Không lưu được cài đặt: {}", written.error()));
    }
    std::string reply = respond_settings(next);
    notify(notified_, next, reply, effects);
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
