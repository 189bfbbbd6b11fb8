#pragma once
// The settings file and the settings commands.
//
// settings.json in the data folder holds the pretty text of Settings. The start-up load never
// fails and logs nothing: a missing or unreadable file gives the defaults, a damaged one is copied
// aside to settings.json.bad-<pid> and repaired leaf by leaf onto the defaults. A save repairs the
// page's value onto the current settings, validates it, stores it, writes the file durably (a
// flushed temporary file renamed over the old one) and only then tells the rest of the program
// through SettingsEffects and the observers of the settings watch.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <utility>
#include <vector>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "config/settings.hpp"
#include "config/settings_watch.hpp"
#include "core/guarded.hpp"
#include "core/json_value.hpp"
#include "core/time.hpp"

namespace orvane {

inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kSettingsTempName = "settings.json.tmp";
inline constexpr std::string_view kSettingsBackupPrefix = "settings.json.bad-";

// --- Start-up load -----------------------------------------------------------------------------

// Reads dir/settings.json: up to five reads, `retry_delay` apart on `clock`; a file read whole is
// migrated. Never fails, logs nothing and never writes settings.json; the folder is not created. A
// damaged file (not UTF-8, not JSON, or not settings) is kept as settings.json.bad-<pid> before
// anything else: copied, or moved aside where no copy can be written; a regular file past the size
// cap is moved aside. A link, FIFO or device in its place is left as it is. A file of which
// nothing can be taken gives the defaults.
Settings load_settings(const std::filesystem::path& dir, Clock& clock = real_clock(),
                       Clock::Duration retry_delay = std::chrono::milliseconds(200));

// The same in the program's data folder; the defaults when there is none.
Settings load_settings();

// --- File writing -----------------------------------------------------------------------------

// Points at which a test may stop the process in the middle of a write.
enum class WriteStage {
    temp_written,  // settings.json.tmp is complete and flushed, not yet renamed
};
using WriteStageHook = void (*)(WriteStage);

// Writes the pretty text to dir/settings.json through settings.json.tmp, making the folder (with
// its parents) when it is missing: the temporary file is flushed to disk before the rename and
// the folder after it. A text past the size the start-up load reads is not written.
// settings.json is never written into: when the temporary file cannot be written or renamed, the
// save fails and settings.json stays as it was, byte for byte. The error is the operating
// system's text.
std::expected<void, std::string> write_settings_file(const std::filesystem::path& dir, const Settings& settings,
                                                     WriteStageHook hook = nullptr);

// --- Commands ---------------------------------------------------------------------------------

// The compact JSON text of a settings reply; also the `settings://changed` payload, so that the
// same record reads the same in both.
std::string respond_settings(const Settings& settings);

// `get_settings`: the current settings (copied under the lock, written outside it).
std::string get_settings(const Guarded<Settings>& current);

// `default_settings`: Settings::default_() as text; nothing is stored.
std::string default_settings();

// What a successful save tells the rest of the program. The application wires the real receivers
// at setup; calls arrive in this order, on the thread that runs the save:
//   store_flags (always), the settings watch's observers (always, in the order added; each looks
//   for the change it follows: the shortcuts, the start-at-log-in entry, voice),
//   emit_settings_changed (always).
class SettingsEffects {
public:
    virtual ~SettingsEffects() = default;

    // Stores SHOW_WITHOUT_GAME and CRASH_REPORTS_ENABLED.
    virtual void store_flags(bool show_without_game, bool crash_reports);
    // Emits `settings://changed` to all windows; a failure is the receiver's to ignore.
    virtual void emit_settings_changed(const std::string& payload) = 0;
};

// The save side of the settings: the watched record, the data folder and the settings the
// notifications last ran for.
class SettingsStore {
public:
    // `settings` holds the loaded record; it must outlive the store.
    SettingsStore(SettingsWatch& settings, std::filesystem::path dir);

    // `save_settings` with its `settings` argument: the saved record as compact text, or the
    // error text for the page. Key texts are stored as they come. The new record is stored even
    // when the file write fails; the effects are then skipped and compared at the next successful
    // save against the settings they last ran for, so nothing stays stale.
    // With `based_on` (the record the page's edit started from), only the fields the page changed
    // since are written over the current record: the other window's save in between keeps its
    // fields.
    std::expected<std::string, std::string> save(const json::Value& value, SettingsEffects& effects,
                                                 const json::Value* based_on = nullptr);

    const std::filesystem::path& dir() const { return dir_; }
    const SettingsWatch& settings() const { return settings_; }

    // A save the program has accepted and not finished yet. Saves take their turn in the order
    // their tickets were taken, whichever thread runs them; closing down waits for the last one.
    class Ticket {
    public:
        Ticket(Ticket&& other) noexcept : store_(std::exchange(other.store_, nullptr)), number_(other.number_) {}
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Ticket& operator=(Ticket&&) = delete;
        // A ticket dropped without saving gives up its turn.
        ~Ticket();

    private:
        friend class SettingsStore;
        Ticket(SettingsStore* store, std::uint64_t number) : store_(store), number_(number) {}
        SettingsStore* store_;
        std::uint64_t number_;
    };

    // Takes the next turn (on the thread that accepted the command, so turns follow arrival).
    Ticket take_ticket();

    // Blocking. Waits for the ticket's turn, then saves as save() does.
    std::expected<std::string, std::string> save(Ticket ticket, const json::Value& value, SettingsEffects& effects,
                                                 const json::Value* based_on = nullptr);

    // Blocking. Waits until every ticket taken so far is done, at most `limit`; false on time-out.
    bool wait_idle(std::chrono::milliseconds limit);

private:
    void finish_turn(std::uint64_t number);

    std::mutex turn_lock_;
    std::condition_variable turn_cv_;
    std::uint64_t tickets_taken_ = 0;
    std::uint64_t now_serving_ = 0;
    std::vector<std::uint64_t> done_out_of_turn_;  // tickets dropped before their turn

    SettingsWatch& settings_;
    std::filesystem::path dir_;
    std::mutex save_mutex_;  // one save at a time; held across the file write
    Settings notified_;      // the settings the effects last ran for
};

// The command body the dispatcher calls with the decoded `settings` argument.
std::expected<std::string, std::string> save_settings(SettingsStore& store, const json::Value& value,
                                                      SettingsEffects& effects);

}  // namespace orvane
