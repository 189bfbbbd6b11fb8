#pragma once
// The webview shell: windows with one webview each, the page-facing bridge (commands in,
// events out), and the main-thread loop. GTK + WebKitGTK in gtk_shell.cpp; tests use a recorder.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane {
class AssetTable;
}

namespace orvane::platform {

struct WindowOptions {
    std::string label;
    std::string title;
    std::string path = "/index.html";  // page path within the application's own scheme
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool center = false;
    bool decorations = true;
    bool resizable = true;
    bool focus = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    // An override-redirect window that the window manager neither frames nor focuses.
    bool popup = false;
};

// A page's call of a host command. `args_json` is the JSON text of the argument object.
struct CommandRequest {
    std::string window_label;
    std::string command;
    std::string args_json;
};

// JSON text of the result, or the error text that the page's promise rejects with.
using CommandResult = std::expected<std::string, std::string>;
using CommandReply = std::function<void(CommandResult)>;
// True when the handler took the call (it then answers through the reply exactly once); false
// makes the shell answer "Command {name} not found".
using CommandHandler = std::function<bool(CommandRequest, CommandReply)>;

struct ShellOptions {
    std::string app_name;
    std::string app_version;
    std::string scheme = "orvane";
    const AssetTable* assets = nullptr;
    std::filesystem::path data_dir;  // the webviews' persistent storage lives under it
    // Shell operations a page may call; every other shell call is refused.
    std::function<bool(std::string_view)> page_may_call;
    // Let WebKitWebDriver drive the windows (only when it started the program).
    bool automation = false;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Runs `setup` once on the main thread when the loop is ready, then the loop until quit().
    virtual int run(std::function<void()> setup) = 0;
    virtual void quit(int exit_code) = 0;
    // Runs `task` on the main thread, in submission order. Safe from any thread.
    virtual void dispatch(std::function<void()> task) = 0;

    // Main thread only.
    // The icon of every window, from PNG bytes.
    virtual void set_default_icon(std::span<const std::uint8_t> png) = 0;
    virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;
    virtual bool has_window(std::string_view label) const = 0;
    // Removes a window without a close request.
    virtual void destroy_window(std::string_view label) = 0;
    virtual void show(std::string_view label) = 0;
    virtual void hide(std::string_view label) = 0;
    virtual void unminimize(std::string_view label) = 0;
    virtual void focus(std::string_view label) = 0;
    virtual bool is_visible(std::string_view label) const = 0;

    // Delivers an event to one window's page, in order per window. Safe from any thread.
    virtual void emit(std::string_view label, std::string_view event, std::string payload_json) = 0;
    // The same to every window.
    virtual void emit_all(std::string_view event, std::string payload_json) = 0;

    virtual void set_command_handler(CommandHandler handler) = 0;

    // A close request (title bar, page or window manager) never destroys a window: the handler
    // decides what happens. Without one, the window hides.
    virtual void set_close_handler(std::function<void(std::string_view label)> handler) = 0;
};

std::unique_ptr<Shell> make_gtk_shell(ShellOptions options);

}  // namespace orvane::platform
