#pragma once
// The GTK 3 + WebKitGTK 4.1 shell, for the platform layer's own files only: the loop and the
// application (gtk_app.cpp), windows (gtk_window.cpp), web views and the command bridge
// (gtk_webview.cpp), the pages' scheme (gtk_scheme.cpp) and the tray icon (gtk_tray.cpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/compositing.hpp"
#include "platform/emit_batcher.hpp"
#include "platform/glib_handles.hpp"
#include "platform/shell.hpp"
#include "platform/window_frame.hpp"

namespace orvane::platform {

// A widget the shell keeps a reference of its own to (a menu): destroyed, then released.
struct WidgetRelease {
    void operator()(GtkWidget* widget) const {
        gtk_widget_destroy(widget);
        g_object_unref(widget);
    }
};
using OwnedWidget = std::unique_ptr<GtkWidget, WidgetRelease>;

class GtkShell;
class GtkTray;

struct Window {
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // The toplevel belongs to GTK: destroying it frees the view and the content manager.
    ~Window() {
        if (composite_timer) g_source_remove(composite_timer);
        if (window) gtk_widget_destroy(window);
    }

    GtkShell* shell = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string nonce;
    std::string page_uri;
    int last_width = 0;
    int last_height = 0;
    bool click_through = false;
    // This window holds the seat's keyboard (set_keyboard_grab).
    bool keyboard_grabbed = false;
    WindowOptions::Compositing compositing = WindowOptions::Compositing::always;
    // A transparent window: without a compositor it shows only the boxes its page last reported
    // (page_shape.hpp), none before the first report.
    bool shaped = false;
    std::vector<ScreenRect> page_boxes;
    // A transparent window whose page paints on an opaque black ground, without compositing,
    // because the screen has no compositor (GtkShell::set_ground).
    bool black_ground = false;
    // On demand: what the page asked for last, and when the window last changed size. The engine's
    // policy follows the page's wish only once the window has kept its size for a while
    // (GtkShell::apply_composited); `composite_timer` waits for that moment.
    bool composite_wanted = false;
    std::chrono::steady_clock::time_point last_resize{};
    guint composite_timer = 0;
    // Whether the page's current web process has been composited (page_composited), and whether
    // its end was asked for (renew_page) rather than a loss.
    bool composited_since_start = false;
    bool renewing = false;
    // Out of sight: hidden (withdrawn) or minimised; as last told to the sight handler.
    bool in_sight = false;
    // Undecorated and resizable: the edge under the pointer, where a press resizes (window_frame.hpp).
    std::optional<FrameEdge> pointer_edge;
    // Presses on the page's title bar, for the double press that maximises.
    DoublePress title_presses{std::chrono::milliseconds(400), 5};
};

// Leaves only cut, copy and paste in a page's context menu (gtk_webview.cpp).
void keep_editing_items(WebKitContextMenu* menu);

// A JSON string is also a valid JavaScript string literal.
std::string js_string(std::string_view s);

// An opaque colour from 0xRRGGBB.
inline GdkRGBA rgba_of(std::uint32_t rgb) {
    return GdkRGBA{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
}

class GtkShell final : public Shell {
public:
    explicit GtkShell(ShellOptions options);
    ~GtkShell() override;

    // loop and application (gtk_app.cpp)
    int run(std::function<void()> setup) override;
    void quit(int exit_code) override;
    void dispatch(std::function<void()> task) override;
    void dispatch_after(std::chrono::milliseconds delay, std::function<void()> task) override;
    bool is_main_thread() const override;
    void set_command_handler(CommandHandler handler) override;
    void set_route(std::string prefix, RouteHandler handler) override;
    void set_close_handler(std::function<void(std::string_view)> handler) override;
    void set_page_lost_handler(std::function<void(std::string_view, std::string_view)> handler) override;
    void set_page_loading_handler(std::function<void(std::string_view)> handler) override;
    void set_sight_handler(std::function<void(std::string_view, bool)> handler) override;

    // windows (gtk_window.cpp)
    std::uint64_t native_window(std::string_view label) const override;
    void set_default_icon(std::span<const std::uint8_t> png) override;
    std::expected<void, std::string> create_window(const WindowOptions& o) override;
    bool has_window(std::string_view label) const override;
    void destroy_window(std::string_view label) override;
    void show(std::string_view label) override;
    void unminimize(std::string_view label) override;
    void minimize(std::string_view label) override;
    void focus(std::string_view label, std::string_view startup_id) override;
    void hide(std::string_view label) override;
    bool is_visible(std::string_view label) const override;
    std::optional<MonitorInfo> window_monitor(std::string_view label, std::chrono::milliseconds wait) override;
    void set_geometry(std::string_view label, const ScreenRect& rect) override;
    void set_click_through(std::string_view label, bool on) override;
    void set_accept_focus(std::string_view label, bool accept) override;
    void raise(std::string_view label) override;
    void set_keyboard_grab(std::string_view label, bool on) override;

    // web views and events (gtk_webview.cpp)
    void emit(std::string_view label, std::string_view event, std::string payload_json) override;
    void emit_all(std::string_view event, std::string payload_json) override;
    void emit_snapshot_all(std::string_view event, std::string payload_json, std::string_view key) override;
    void emit_list_all(std::string_view event, std::string payload_json, std::string_view list,
                       std::size_t cap) override;
    void emit_state_all(std::string_view event, std::string payload_json, std::string_view key) override;
    void forget_snapshots(std::string_view event) override;
    bool page_composited(std::string_view label) const override;
    void renew_page(std::string_view label) override;

    // tray (gtk_tray.cpp)
    std::expected<void, std::string> create_tray(TrayOptions options) override;
    bool tray_shown() const override;

    // Runs `task` on the main loop from any thread, in submission order (gtk_app.cpp).
    static void idle_dispatch(std::function<void()> task);

private:
    // gtk_app.cpp
    static void tune_script_engine();
    void watch_quit_signals();
    void end_loop(int exit_code);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

    // gtk_window.cpp
    Window* find(std::string_view label) const;
    std::optional<MonitorInfo> monitor_of(std::string_view label) const;
    std::vector<std::string> window_labels() const;
    CommandResult shell_operation(Window& w, std::string_view op, std::string_view args);
    void start_drag(Window& w);
    void set_composited(Window& w, bool on);
    void apply_composited(Window& w);
    static gboolean on_composite_timer(gpointer data);
    void request_close(Window& w);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data);
    static gboolean on_frame_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data);
    static gboolean on_frame_press(GtkWidget* widget, GdkEventButton* event, gpointer data);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
    static gboolean on_sight_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);

    // gtk_screen.cpp
    static void choose_backend();
    void watch_compositing();
    static void on_composited_changed(GdkScreen* screen, gpointer self);
    void follow_compositing();
    void apply_page_shape(Window& w);
    void set_ground(Window& w, bool black);
    void paint_ground(Window& w, bool black);
    void follow_screen(Window& w);
    bool cut_to_boxes(const Window& w) const { return !composited_ || w.black_ground; }
    CommandResult set_page_boxes(Window& w, std::string_view args);

    // gtk_webview.cpp
    void attach_web_view(Window& w, const WindowOptions& o);
    void deliver_events(std::string_view label, std::string_view batch, EmitBatcher::Done done);
    bool is_own_page(WebKitWebView* view) const;
    void receive(Window& w, JSCValue* value, WebKitScriptMessageReply* reply);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data);
    static void on_view_close(WebKitWebView*, gpointer data);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer data);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                    gpointer data);

    // gtk_scheme.cpp
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    void serve(WebKitURISchemeRequest* request);
    const RouteHandler* route_for(std::string_view path) const;
    void serve_route(WebKitURISchemeRequest* request, const RouteHandler& handler, std::string path);

    struct QuitSignal {
        GtkShell* shell = nullptr;
        const char* name = "";
        guint source = 0;
    };

    ShellOptions options_;
    std::thread::id main_thread_;
    mutable std::mutex native_mutex_;
    std::map<std::string, std::uint64_t, std::less<>> native_ids_;
    GObjectPtr<GdkPixbuf> default_icon_;
    std::unique_ptr<GtkTray> tray_;
    GObjectPtr<WebKitWebsiteDataManager> data_manager_;
    GObjectPtr<WebKitWebContext> context_;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
    std::function<void()> setup_;
    CommandHandler handler_;
    std::vector<std::pair<std::string, RouteHandler>> routes_;
    std::function<void(std::string_view)> close_handler_;
    std::function<void(std::string_view, std::string_view)> page_lost_handler_;
    std::function<void(std::string_view)> page_loading_handler_;
    std::function<void(std::string_view, bool)> sight_handler_;
    // Whether the screen is composited: a compositing manager holds the _NET_WM_CM_S<n> selection
    // and, where it says so itself, composites (compositing.hpp).
    bool composited_ = true;
    ScreenCompositing compositing_{true};
    std::unique_ptr<KWinCompositing> kwin_compositing_;
    gulong composited_signal_ = 0;
    int exit_code_ = 0;
    bool quit_requested_ = false;
    std::array<QuitSignal, 3> quit_signals_{};
    // Events to the pages, batched into one call per window.
    EmitBatcher emits_{&GtkShell::idle_dispatch, [this] { return window_labels(); },
                       [this](std::string_view label, std::string_view batch, EmitBatcher::Done done) {
                           deliver_events(label, batch, std::move(done));
                       },
                       EmitBatcher::kDefaultMaxBatchBytes, EmitBatcher::kDefaultMaxWaitingBytes,
                       options_.value_events};
};

}  // namespace orvane::platform
