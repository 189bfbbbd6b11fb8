/*
 * Opens links through GIO's default handler and keeps a start-at-log-in entry as a desktop file on
 * disk. The autostart object remembers only what it was built with: whether the entry is on is
 * read from the file at each query, so changes made by the desktop or by hand are seen. Enabling
 * builds the argument list, passes it through the two-stage Exec quoting and writes the whole
 * entry anew; disabling deletes it. Failures come back as text for the caller instead of being
 * thrown by the filesystem calls that take an error code.
 */
#include "platform/desktop.hpp"

#include <gio/gio.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/files.hpp"
#include "platform/glib_handles.hpp"

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

class GioUrlOpener final : public UrlOpener {
public:
    std::expected<void, std::string> open(const std::string& url) override {
        GError* raw_error = nullptr;
        bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error);
        // Takes ownership at once, so a GError set by a failed launch is freed on return, after
        // its text has been copied into the result.
        GErrorPtr error(raw_error);
        if (launched) return {};
        return std::unexpected(std::string(error_text(error, "the link could not be opened")));
    }
};

// An entry is a few lines; anything past this is not one.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

class XdgAutostart final : public Autostart {
public:
    XdgAutostart(fs::path folder, std::string file_name, std::string app_name, fs::path executable,
                 std::vector<std::string> args)
        : folder_(std::move(folder)),
          file_(folder_ / file_name),
          app_name_(std::move(app_name)),
          executable_(std::move(executable)),
          args_(std::move(args)) {}

    std::expected<bool, std::string> is_enabled() override {
        // Read at start-up on the main thread: a FIFO or a device here must answer at once.
        auto text = read_regular_file(file_, kMaxEntryBytes);
        if (!text) {
            // No entry simply means off; any other refusal is an error, since the state is then
            // unknown.
            if (text.error().refusal == FileRefusal::missing) return false;
            return std::unexpected("cannot read " + file_.string() + ": " + describe(text.error()));
        }
        // Either "off" line counts wherever it stands in the file, but it must match the whole
        // line exactly.
        std::string_view rest = *text;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
            // A last line without a newline gives npos: substr has already taken all of it, and
            // removing the rest ends the loop.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        return true;
    }

    std::expected<void, std::string> enable() override {
        std::error_code ec;
        fs::create_directories(folder_, ec);
        if (ec) return std::unexpected("cannot create " + folder_.string() + ": " + ec.message());
        std::vector<std::string> argv{executable_.string()};
        argv.insert(argv.end(), args_.begin(), args_.end());
        // The entry is written whole, so a "Hidden=true" left in an earlier one disappears and
        // is_enabled() reports true again.
        std::string text = "[Desktop Entry]\nType=Application\nName=" + app_name_ + "\nExec=" +
                           desktop_exec_line(argv) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
        // A temporary name of its own: nothing planted beside the entry is written through.
        return write_file_atomically(file_, text, {.mode = 0644});
    }

    std::expected<void, std::string> disable() override {
        std::error_code ec;
        // Removing a file that is not there sets no error, so disabling twice succeeds.
        fs::remove(file_, ec);
        if (ec) return std::unexpected("cannot remove " + file_.string() + ": " + ec.message());
        return {};
    }

private:
    // Must stay declared before file_, whose initializer reads it: members are initialized in
    // declaration order.
    fs::path folder_;
    fs::path file_;
    std::string app_name_;
    fs::path executable_;
    std::vector<std::string> args_;
};

}  // namespace

std::unique_ptr<UrlOpener> make_system_url_opener() { return std::make_unique<GioUrlOpener>(); }

std::unique_ptr<Autostart> make_xdg_autostart(fs::path folder, std::string file_name, std::string app_name,
                                              fs::path executable, std::vector<std::string> args) {
    return std::make_unique<XdgAutostart>(std::move(folder), std::move(file_name), std::move(app_name),
                                          std::move(executable), std::move(args));
}

fs::path xdg_autostart_folder() {
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v && fs::path(v).is_absolute()) {
        return fs::path(v) / "autostart";
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return fs::path(home) / ".config" / "autostart";
}

std::string desktop_exec_line(const std::vector<std::string>& argv) {
    // The Exec key's quoting: an argument with a reserved character is put in double quotes, and
    // inside them `"`, `` ` ``, `$` and `\` take a backslash. "%" is always doubled. Then the
    // whole value gets the string escapes of the entry format, so each backslash doubles again.
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i) line += ' ';
        const auto& arg = argv[i];
        // An empty argument needs the quotes too, or it would vanish between two spaces and shift
        // those after it.
        bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
        std::string part;
        if (quote) part += '"';
        for (char c : arg) {
            if (c == '%') {
                part += "%%";
            } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
                part += '\\';
                part += c;
            } else {
                part += c;
            }
        }
        if (quote) part += '"';
        line += part;
    }
    // Runs over the finished line so that the backslashes added by the quoting are escaped as
    // well. For example, the argument a$b becomes "a\$b" above and "a\\$b" here; a single
    // backslash ends up as four.
    std::string escaped;
    for (char c : line) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            // A raw newline would end the Exec value and let the rest be read as another line of
            // the entry.
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\r') {
            escaped += "\\r";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

fs::path executable_path() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    // An empty path means the link could not be read, so callers need to check for it.
    return ec ? fs::path() : p;
}

}  // namespace orvane::platform
