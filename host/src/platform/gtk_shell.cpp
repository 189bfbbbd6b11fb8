// GTK 3 + WebKitGTK 4.1 implementation of the webview shell.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "app/assets.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/emit_batcher.hpp"
#include "platform/shell.hpp"

namespace orvane::platform {

namespace {

// Runs the desktop windows of the shell on GTK's main loop, each holding one web view that loads
// pages from a custom URI scheme. A page sends a command through an injected script; it arrives in
// receive(), which answers it inline or passes it to the installed handler. Events travel the
// other way: they are queued in the batcher and reach a page as evaluated JavaScript. Construct
// the shell on the thread that will call run(), since GTK and the window map are used from there
// without a lock. Other threads get in through dispatch() or read the mutex-guarded table of
// native ids.
constexpr const char* kHandlerName = "orvane";

// A JSON string is also a valid JavaScript string literal.
std::string js_string(std::string_view s) {
    std::string out;
    json::append_string(out, s);
    return out;
}

// Builds 32 hex digits, one draw of the random device per digit. 16 divides the range of a 32-bit
// draw evenly, so no digit is favoured. create_window() makes a new value for each window, so one
// window's nonce does not open another.
std::string random_nonce() {
    std::random_device rd;
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) out += kHex[rd() % 16];
    return out;
}

// Installed before any page script, in the top frame only. The nonce stays in this closure, so
// only this script's invoke() can post a command the host accepts.
std::string bridge_script(std::string_view label, std::string_view version, std::string_view nonce) {
    // The three values go in as quoted literals, so quotes or backslashes in a label cannot end
    // the script early. invoke() turns an {ok, value} reply into a resolved promise and an {ok:
    // false, error} reply into a thrown string. listen() wraps the handler in a fresh entry, so
    // registering one function twice gives two registrations, each removed by its own callback.
    // __emit walks a copy of the set, so a handler may unlisten during delivery, and one that
    // throws does not stop the rest.
    return R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const label = )JS" + js_string(label) + R"JS(;
  const version = )JS" + js_string(version) + R"JS(;
  const nonce = )JS" + js_string(nonce) + R"JS(;
  const listeners = new Map();
  const api = {
    label,
    version,
    invoke(cmd, args) {
      return post({ nonce, cmd: String(cmd), args: args === undefined ? {} : args }).then((reply) => {
        if (reply && reply.ok === true) return reply.value;
        throw reply && typeof reply.error === 'string' ? reply.error : 'no answer from the host';
      });
    },
    listen(event, handler) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      const entry = { handler };
      set.add(entry);
      return Promise.resolve(() => { set.delete(entry); });
    },
  };
  Object.defineProperty(api, '__emit', {
    value(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of [...set]) {
        try { entry.handler(payload); } catch (e) { console.error(e); }
      }
    },
  });
  Object.freeze(api);
  Object.defineProperty(window, '__ORVANE__', { value: api, writable: false, configurable: false });
})();)JS";
}

class GtkShell;

// State of one window, passed as the raw user data of its signal handlers. Its address must
// therefore stay fixed while the widgets live, which is why the map holds it through unique_ptr.
// The widget pointers are borrowed: destroying the GTK window releases the view, and the view
// releases the content manager.
struct Window {
    GtkShell* shell = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::string nonce;
    int last_width = 0;
    int last_height = 0;
    // Remembered so that show() can apply the empty input region again once the window is mapped.
    bool click_through = false;
};

// The X11 id of a realised window; 0 off X11 or before realisation.
std::uint64_t x11_id(GtkWidget* widget) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
    return gdk_x11_window_get_xid(gdk);
}

// An empty input region lets every click through; none restores the default (the whole window).
void apply_input_shape(GtkWidget* widget, bool click_through) {
    // A null region and an empty one mean opposite things here: null removes the shape and the
    // window takes clicks again, while a region without rectangles takes none.
    cairo_region_t* empty = click_through ? cairo_region_create() : nullptr;
    gtk_widget_input_shape_combine_region(widget, empty);
    // GTK applies the widget's shape when it realises the window; a realised, shown window needs
    // it set on its GdkWindow as well.
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
    // GTK and GDK keep their own copy of the region, so the local one is released here.
    if (empty) cairo_region_destroy(empty);
}

// Must be created, run and destroyed on one thread. Apart from the table of native ids, the
// members have no lock, so work from another thread has to be posted with dispatch() or
// dispatch_after().
class GtkShell final : public Shell {
public:
    // Records the constructing thread as the main thread and initialises GTK before any other
    // toolkit call. The web context built here is shared by all windows, so they have one set of
    // site data, one cache and one scheme handler.
    explicit GtkShell(ShellOptions options) : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {
        gtk_init(nullptr, nullptr);
        auto data = options_.data_dir / "webview";
        auto cache = options_.data_dir / "webview-cache";
        // The storage directories are set when the manager is constructed, and the manager when
        // the context is constructed, so both must be ready before the first view exists.
        data_manager_ = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                        cache.c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
        auto* security = webkit_web_context_get_security_manager(context_);
        // Secure makes WebKit treat the scheme as it treats https, which pages need for APIs
        // limited to secure contexts. CORS-enabled lets cross-origin requests to the scheme go
        // through the CORS checks instead of failing outright.
        webkit_security_manager_register_uri_scheme_as_secure(security, options_.scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.scheme.c_str());
        webkit_web_context_register_uri_scheme(context_, options_.scheme.c_str(), &GtkShell::on_scheme_request, this,
                                               nullptr);
        if (options_.automation) {
            webkit_web_context_set_automation_allowed(context_, TRUE);
            g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
        }
    }

    // Releases in order of dependence: the tray icon before the menu it pops up, then the windows,
    // then the context their views were built on, and last the data manager under that context.
    // The Window records are cleared after the widgets are destroyed, because signals sent during
    // destruction still carry pointers to them.
    ~GtkShell() override {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (tray_) g_object_unref(tray_);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (tray_menu_) {
            // Two steps are needed: destroy takes the menu and its entries apart, which also frees
            // each entry's TrayItemData, and unref gives back the reference taken by
            // g_object_ref_sink() in create_tray().
            gtk_widget_destroy(tray_menu_);
            g_object_unref(tray_menu_);
        }
        if (default_icon_) g_object_unref(default_icon_);
        for (auto& [label, w] : windows_) {
            if (w->window) gtk_widget_destroy(w->window);
        }
        windows_.clear();
        g_clear_object(&context_);
        g_clear_object(&data_manager_);
    }

    // Queues the setup callback as a source and then enters the loop, so setup runs with the main
    // loop active. Blocks until quit() ends the loop and returns the code given there, or 0 if
    // none was set.
    int run(std::function<void()> setup) override {
        setup_ = std::move(setup);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer self) -> gboolean {
                auto* shell = static_cast<GtkShell*>(self);
                guard_c_callback([shell] {
                    // Moving the callback out leaves the member without its captures, and they are
                    // freed as soon as setup returns. An empty callback is skipped.
                    if (auto s = std::move(shell->setup_)) s();
                });
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        if (!quit_requested_) gtk_main();
        return exit_code_;
    }

    // Posts the change instead of making it, so exit_code_ and quit_requested_ are written by a
    // task on the loop and work queued earlier is not overtaken.
    void quit(int exit_code) override {
        dispatch([this, exit_code] {
            exit_code_ = exit_code;
            quit_requested_ = true;
            // gtk_main_quit() needs a running loop, hence the level test. If no loop is active
            // when the task runs, the flag makes run() skip gtk_main().
            if (gtk_main_level() > 0) gtk_main_quit();
        });
    }

    // Through the event batcher, which keeps tasks and events in one order.
    void dispatch(std::function<void()> task) override { emits_.dispatch(std::move(task)); }

    // Starts a GLib timeout directly and does not pass through the batcher, so a delayed task has
    // no fixed order against tasks from dispatch(), even with a delay of 0. A negative delay
    // counts as 0: -5 ms becomes max(0, -5) = 0.
    void dispatch_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        auto* heap = new std::function<void()>(std::move(task));
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
            [](gpointer data) -> gboolean {
                guard_c_callback([data] { (*static_cast<std::function<void()>*>(data))(); });
                // Makes the timer fire once. Removing the source then runs the destroy notify
                // below, which frees the heap copy of the task.
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

    // Readable from any thread, because it looks at the id table under its mutex and never touches
    // a widget. A result of 0 means either an unknown label or a window without an X11 id.
    std::uint64_t native_window(std::string_view label) const override {
        std::lock_guard lock(native_mutex_);
        auto it = native_ids_.find(label);
        return it == native_ids_.end() ? 0 : it->second;
    }

    // Decodes the PNG and makes it the icon for windows that set none of their own. Call it before
    // create_tray() if the tray should show the same picture, since the tray takes default_icon_
    // at the moment it is made.
    void set_default_icon(std::span<const std::uint8_t> png) override {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (!loader) return;
        if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            // The pixbuf belongs to the loader, so a reference of our own is taken below before
            // the loader is released. The previous icon is released first, which makes repeated
            // calls replace it.
            if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
                gtk_window_set_default_icon(icon);
                if (default_icon_) g_object_unref(default_icon_);
                default_icon_ = GDK_PIXBUF(g_object_ref(icon));
            }
        } else {
            // A loader has to be closed before its last reference goes, also after a failed write.
            // Closing one that is already closed does nothing.
            gdk_pixbuf_loader_close(loader, nullptr);
            log::warn(log::kLib, "the window icon does not decode");
        }
        g_object_unref(loader);
    }

    // Builds the window hidden, starts loading its page and records it under its label. A label
    // already in use gives an error and leaves the existing window alone. The window appears on
    // screen only after show().
    std::expected<void, std::string> create_window(const WindowOptions& o) override {
        if (windows_.contains(o.label)) return std::unexpected("a window labelled " + o.label + " exists");
        auto w = std::make_unique<Window>();
        w->shell = this;
        w->label = o.label;
        w->nonce = random_nonce();

        w->window = gtk_window_new(o.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        if (!w->window) return std::unexpected("gtk_window_new failed");
        auto* win = GTK_WINDOW(w->window);
        gtk_window_set_title(win, o.title.c_str());
        gtk_window_set_default_size(win, o.width, o.height);
        // The size request makes the chosen size a minimum as well, so a popup cannot shrink below
        // it to fit its content.
        if (o.popup) gtk_widget_set_size_request(w->window, o.width, o.height);
        // One given limit is enough to set the hint; the other becomes 0. With min_width 400 and
        // no min_height, the hint is 400 by 0.
        if (o.min_width || o.min_height) {
            GdkGeometry geometry{};
            geometry.min_width = o.min_width.value_or(0);
            geometry.min_height = o.min_height.value_or(0);
            gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
        }
        if (o.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
        gtk_window_set_decorated(win, o.decorations);
        gtk_window_set_resizable(win, o.resizable);
        gtk_window_set_focus_on_map(win, o.focus);
        // False in one case only: a popup created without focus. An ordinary window created
        // without focus does not take it when it appears, but can still receive it later.
        gtk_window_set_accept_focus(win, o.focus || !o.popup);
        gtk_window_set_keep_above(win, o.always_on_top);
        gtk_window_set_skip_taskbar_hint(win, o.skip_taskbar);
        gtk_window_set_skip_pager_hint(win, o.skip_taskbar);
        // The visual has to be chosen before the window is realised, because an X window cannot
        // change its visual afterwards. app_paintable keeps the theme from drawing an opaque
        // background. The web view paints a background of its own, cleared separately below.
        if (o.transparent) {
            if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->window))) {
                gtk_widget_set_visual(w->window, rgba);
            }
            gtk_widget_set_app_paintable(w->window, TRUE);
        }

        w->content = webkit_user_content_manager_new();
        auto script = bridge_script(o.label, options_.app_version, w->nonce);
        auto* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(w->content, user_script);
        webkit_user_script_unref(user_script);
        // Connected before the handler is registered, so no message can arrive without a receiver.
        // The detail after the double colon must equal kHandlerName and the name the bridge script
        // looks up under messageHandlers; changing one means changing all three.
        g_signal_connect(w->content, "script-message-with-reply-received::orvane",
                         G_CALLBACK(&GtkShell::on_script_message), w.get());
        webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kHandlerName, nullptr);

        // The context and the content manager can be set only during construction, which is why
        // the view comes from g_object_new() and not from a plain constructor call. The bridge
        // script is in the content manager by now, so the first page already gets it.
        w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                               w->content, "is-controlled-by-automation",
                                               options_.automation ? TRUE : FALSE, nullptr));
        g_object_unref(w->content);  // the view holds it
        auto* settings = webkit_web_view_get_settings(w->view);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        webkit_settings_set_enable_developer_extras(settings, options_.automation ? TRUE : FALSE);
        if (o.transparent) {
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(w->view, &clear);
        }
        g_signal_connect(w->view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), w.get());
        g_signal_connect(w->window, "delete-event", G_CALLBACK(&GtkShell::on_delete), w.get());
        g_signal_connect(w->view, "close", G_CALLBACK(&GtkShell::on_view_close), w.get());
        g_signal_connect(w->window, "configure-event", G_CALLBACK(&GtkShell::on_configure), w.get());

        gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
        gtk_widget_show(GTK_WIDGET(w->view));
        auto uri = options_.scheme + "://localhost" + o.path;
        webkit_web_view_load_uri(w->view, uri.c_str());
        // Realised now, so the window has its native id before it is first shown.
        gtk_widget_realize(w->window);
        {
            std::lock_guard lock(native_mutex_);
            native_ids_[o.label] = x11_id(w->window);
        }
        windows_.emplace(o.label, std::move(w));
        return {};
    }

    bool has_window(std::string_view label) const override { return find(label) != nullptr; }

    // Does nothing for an unknown label. The entry leaves both maps before the widget is
    // destroyed, so code that runs during destruction no longer finds the window, while the local
    // pointer keeps the Window alive for signals that still refer to it.
    void destroy_window(std::string_view label) override {
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        auto w = std::move(it->second);
        windows_.erase(it);
        {
            std::lock_guard lock(native_mutex_);
            native_ids_.erase(w->label);
        }
        if (w->window) gtk_widget_destroy(w->window);
    }

    void show(std::string_view label) override {
        auto* w = find(label);
        if (!w) return;
        gtk_widget_show(w->window);
        // Showing the window can bring the default input region back, so the click-through state
        // is applied again each time.
        if (w->click_through) apply_input_shape(w->window, true);
    }

    void unminimize(std::string_view label) override {
        if (auto* w = find(label)) gtk_window_deiconify(GTK_WINDOW(w->window));
    }

    void focus(std::string_view label) override {
        if (auto* w = find(label)) gtk_window_present(GTK_WINDOW(w->window));
    }

    void hide(std::string_view label) override {
        if (auto* w = find(label)) gtk_widget_hide(w->window);
    }

    // Callable from any thread. On the main thread it answers directly, because waiting there for
    // a task of the same loop would block until the timeout. Elsewhere an empty result can mean a
    // timeout, an unknown window or no usable monitor.
    std::optional<MonitorInfo> window_monitor(std::string_view label, std::chrono::milliseconds wait) override {
        if (is_main_thread()) return monitor_of(label);
        // The main loop looks it up; this thread waits a bounded time for the answer.
        struct Answer {
            std::mutex lock;
            std::condition_variable ready_cv;
            bool ready = false;
            std::optional<MonitorInfo> monitor;
        };
        // Shared between the waiting thread and the task, because the wait may time out and return
        // before the task runs; the late task then still writes to live memory. The label is
        // copied into the task for the same reason.
        auto answer = std::make_shared<Answer>();
        dispatch([this, answer, name = std::string(label)] {
            auto found = monitor_of(name);
            std::lock_guard g(answer->lock);
            answer->monitor = found;
            answer->ready = true;
            answer->ready_cv.notify_all();
        });
        std::unique_lock g(answer->lock);
        // The ready flag covers an answer that arrives before the wait begins, when the
        // notification has already passed, and it filters out spurious wakeups.
        if (!answer->ready_cv.wait_for(g, wait, [&] { return answer->ready; })) return std::nullopt;
        return answer->monitor;
    }

    bool is_visible(std::string_view label) const override {
        auto* w = find(label);
        return w && gtk_widget_get_visible(w->window);
    }

    // Takes physical pixels and ignores an empty rectangle or an unknown label. At scale 2, a
    // rectangle with left 100, top 50, right 900 and bottom 650 becomes a 400 by 300 window at 50,
    // 25. Divisions drop the remainder.
    void set_geometry(std::string_view label, const ScreenRect& rect) override {
        auto* w = find(label);
        if (!w || rect.width() <= 0 || rect.height() <= 0) return;
        // GTK places windows in its own units; physical pixels divide by the window's scale.
        int scale = std::max(1, gtk_widget_get_scale_factor(w->window));
        int width = rect.width() / scale, height = rect.height() / scale;
        // A window that is not resizable takes its size from its size request and not from a
        // resize call, so both are set.
        gtk_widget_set_size_request(w->window, width, height);
        gtk_window_resize(GTK_WINDOW(w->window), width, height);
        gtk_window_move(GTK_WINDOW(w->window), rect.left / scale, rect.top / scale);
        // A realised window is also moved on the GdkWindow itself, in one step for position and
        // size.
        if (GdkWindow* gdk = gtk_widget_get_window(w->window)) {
            gdk_window_move_resize(gdk, rect.left / scale, rect.top / scale, width, height);
        }
    }

    // The flag is stored even while the window is hidden, so that show() can apply it later.
    void set_click_through(std::string_view label, bool on) override {
        auto* w = find(label);
        if (!w) return;
        w->click_through = on;
        apply_input_shape(w->window, on);
    }

    void set_accept_focus(std::string_view label, bool accept) override {
        if (auto* w = find(label)) gtk_window_set_accept_focus(GTK_WINDOW(w->window), accept);
    }

    // Changes only the stacking order, through the GdkWindow, and does not ask for focus as
    // focus() does. A window that is not realised is left as it is.
    void raise(std::string_view label) override {
        auto* w = find(label);
        if (!w) return;
        if (GdkWindow* gdk = gtk_widget_get_window(w->window)) gdk_window_raise(gdk);
    }

    std::expected<void, std::string> create_tray(TrayOptions options) override;

    void emit(std::string_view label, std::string_view event, std::string payload_json) override {
        emits_.emit(label, event, payload_json);
    }

    void emit_all(std::string_view event, std::string payload_json) override {
        emits_.emit_all(event, payload_json);
    }

    // Until a handler is set, page commands that do not start with "shell:" are answered with a
    // "not found" error.
    void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }

    // Once set, the handler alone decides what a close request does. Without one, request_close()
    // hides the window.
    void set_close_handler(std::function<void(std::string_view)> handler) override {
        close_handler_ = std::move(handler);
    }

private:
    // Always through an idle source, never run inline: tasks keep their submission order
    // whichever thread submits them.
    static void idle_dispatch(std::function<void()> task) {
        auto* heap = new std::function<void()>(std::move(task));
        // Default priority instead of the lower idle priority keeps tasks from waiting behind
        // redraws. GLib runs sources of equal priority in the order they were added, which gives
        // the submission order. The heap copy is freed by the destroy notify after its single run.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                guard_c_callback([data] { (*static_cast<std::function<void()>*>(data))(); });
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // Copies the labels, so the caller holds no reference into the window map while windows come
    // and go.
    std::vector<std::string> window_labels() const {
        std::vector<std::string> labels;
        labels.reserve(windows_.size());
        for (const auto& [label, w] : windows_) labels.push_back(label);
        return labels;
    }

    // Sends the script and ignores its result. Scripts are queued, so the window may be gone by
    // now; the script is then dropped. The length is passed explicitly because a string_view need
    // not end in a null byte.
    void evaluate(std::string_view label, std::string_view script) {
        if (auto* w = find(label)) {
            webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    }

    // Must run on the main thread. A window without a GdkWindow, or one GDK cannot place, falls
    // back to the primary monitor, and a display without one gives an empty result. Sizes come
    // back in physical pixels: an area of 1280 by 720 at scale 2 is reported as 2560 by 1440.
    std::optional<MonitorInfo> monitor_of(std::string_view label) const {
        auto* w = find(label);
        if (!w) return std::nullopt;
        GdkDisplay* display = gtk_widget_get_display(w->window);
        GdkWindow* gdk = gtk_widget_get_window(w->window);
        GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
        if (!monitor) monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) return std::nullopt;
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        if (area.width <= 0 || area.height <= 0) return std::nullopt;
        return MonitorInfo{static_cast<std::uint32_t>(area.width) * static_cast<std::uint32_t>(scale),
                           static_cast<std::uint32_t>(area.height) * static_cast<std::uint32_t>(scale),
                           static_cast<double>(scale)};
    }

    // Returns a borrowed pointer, valid until destroy_window() removes the entry. Reads the map
    // without a lock, so call it on the main thread.
    Window* find(std::string_view label) const {
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second.get();
    }

    // Compares the address the view shows now, not the one it was created with. The slash after
    // localhost ends the host name, so a longer host that merely begins with it does not match. A
    // view without an address does not count.
    bool is_own_page(WebKitWebView* view) const {
        const char* uri = webkit_web_view_get_uri(view);
        std::string prefix = options_.scheme + "://localhost/";
        return uri && std::string_view(uri).starts_with(prefix);
    }

    // ---- assets ----------------------------------------------------------------------------

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
        guard_c_callback([&] { static_cast<GtkShell*>(self)->serve(request); });
    }

    // Answers a page's request from the asset source. Without a source, or when the source has no
    // such path, the load fails with a not-found error. A missing path is looked up as "/".
    void serve(WebKitURISchemeRequest* request) {
        const char* path = webkit_uri_scheme_request_get_path(request);
        std::optional<AssetResponse> answer;
        if (options_.assets) answer = options_.assets->get(path ? path : "/");
        if (!answer) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not available");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // Read before the move below, which leaves answer->body without its data.
        auto size = static_cast<gint64>(answer->body.size());
        auto* body = new std::vector<std::uint8_t>(std::move(answer->body));
        // Wraps the heap vector without copying it. The vector is deleted when the last reference
        // to the bytes goes, which may be long after this method returns, since the stream is read
        // later. Unreferencing bytes, stream and response here gives up only the local share.
        GBytes* bytes = g_bytes_new_with_free_func(
            body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
        g_object_unref(stream);
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        webkit_uri_scheme_response_set_content_type(response, answer->mime_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", answer->mime_type.c_str());
        if (answer->content_security_policy) {
            soup_message_headers_append(headers, "Content-Security-Policy", answer->content_security_policy->c_str());
        }
        // The response takes ownership of the headers, so they are not released here.
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
    }

    // ---- navigation ------------------------------------------------------------------------

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* w = static_cast<Window*>(data);
        // Covers window.open() and links that ask for a new window. Ignoring the decision and
        // returning TRUE ends the matter; returning FALSE further down leaves the choice to
        // WebKit's default, which lets the load continue.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string prefix = w->shell->options_.scheme + "://localhost/";
        // The windows only ever show our own pages; links leave through the host's URL opener.
        if (!uri || !std::string_view(uri).starts_with(prefix)) {
            log::warn(log::kLib, "navigation to a foreign page refused in window {}", w->label);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    // ---- commands --------------------------------------------------------------------------

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
        guard_c_callback([&] { static_cast<Window*>(data)->shell->receive(*static_cast<Window*>(data), value, reply); });
        // TRUE tells WebKit that the reply is taken care of. It may be sent long after this
        // returns, which is why receive() holds a reference to it.
        return TRUE;
    }

    // Checks the sender, reads the command and sees that the page's promise gets an answer.
    // Refusals travel as ordinary {ok: false} replies, so the page sees a rejected invoke() with a
    // message.
    void receive(Window& w, JSCValue* value, WebKitScriptMessageReply* reply) {
        JSCContext* js = jsc_value_get_context(value);
        // Has to run exactly once per message. It captures raw pointers with a reference on each
        // and gives both back at its end: without a run they leak and the page waits forever, and
        // a second run would use released objects.
        auto answer = [js = JSC_CONTEXT(g_object_ref(js)), reply = webkit_script_message_reply_ref(reply)](
                          CommandResult result) {
            std::string text;
            if (result) {
                // A successful result is already JSON text and is inserted as it stands, so a
                // result of 5 gives {"ok":true,"value":5}. An empty one becomes null, since
                // nothing after the colon would not parse. Errors are plain text and need quoting.
                text = "{\"ok\":true,\"value\":" + (result->empty() ? std::string("null") : *result) + "}";
            } else {
                text = "{\"ok\":false,\"error\":" + js_string(result.error()) + "}";
            }
            JSCValue* v = jsc_value_new_from_json(js, text.c_str());
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        };

        // Gives an empty result for a property that is missing or not a string, so a number sent
        // as nonce is not converted and then compared.
        auto text_of = [&](const char* name) -> std::optional<std::string> {
            JSCValue* p = jsc_value_object_get_property(value, name);
            std::optional<std::string> out;
            if (p && jsc_value_is_string(p)) {
                char* s = jsc_value_to_string(p);
                out = s;
                g_free(s);
            }
            if (p) g_object_unref(p);
            return out;
        };

        // The order matters: properties can be read only from an object, so that test comes first.
        // A missing nonce gives an empty optional, which is unequal to the window's nonce and is
        // refused.
        if (!jsc_value_is_object(value) || text_of("nonce") != w.nonce || !is_own_page(w.view)) {
            log::warn(log::kLib, "command from an unknown sender refused in window {}", w.label);
            answer(std::unexpected(std::string("Command refused")));
            return;
        }
        auto cmd = text_of("cmd").value_or("");
        std::string args = "{}";
        if (JSCValue* a = jsc_value_object_get_property(value, "args")) {
            // Undefined arguments, and values that have no JSON form, leave the default "{}". An
            // explicit null stays "null".
            if (!jsc_value_is_undefined(a)) {
                char* json = jsc_value_to_json(a, 0);
                if (json) args = json;
                g_free(json);
            }
            g_object_unref(a);
        }

        if (cmd.starts_with("shell:")) {
            // Each reply must be posted once and on the main thread; shell calls answer inline.
            answer(shell_operation(w, cmd.substr(6)));
            return;
        }
        if (!handler_) {
            answer(std::unexpected("Command " + cmd + " not found"));
            return;
        }
        // A synchronous command answers inside the handler, on this thread: reply at once. A
        // later answer, possibly from another thread, is brought back to the main thread.
        auto shared = std::make_shared<decltype(answer)>(std::move(answer));
        // Shared because the reply callback can outlive this call, and atomic because another
        // thread may read it while the handler is still running.
        auto inside = std::make_shared<std::atomic<bool>>(true);
        // Copied before cmd is moved into the request, because the error at the end still needs
        // the name.
        std::string name = cmd;
        auto caller = std::this_thread::get_id();
        // The callback replies directly only if it runs on this thread before the handler returns.
        // A worker that answers early fails the thread test, and a later answer on this thread
        // finds the flag cleared; both go through dispatch().
        bool handled = handler_(CommandRequest{w.label, std::move(cmd), std::move(args)},
                                [this, shared, inside, caller](CommandResult result) {
                                    if (inside->load() && std::this_thread::get_id() == caller) {
                                        (*shared)(std::move(result));
                                        return;
                                    }
                                    dispatch([shared, result = std::move(result)]() mutable {
                                        (*shared)(std::move(result));
                                    });
                                });
        inside->store(false);
        // A false return means the handler does not know the command. It must not have used the
        // callback in that case, because the reply is sent here.
        if (!handled) (*shared)(std::unexpected("Command " + name + " not found"));
    }

    // Asks page_may_call before looking at the name, and without that predicate refuses every
    // operation. Successful results are JSON text, hence the quoted label and the literal "null",
    // "true" and "false".
    CommandResult shell_operation(Window& w, std::string_view op) {
        if (!options_.page_may_call || !options_.page_may_call(op)) {
            return std::unexpected("shell operation " + std::string(op) + " is not allowed");
        }
        auto* win = GTK_WINDOW(w.window);
        if (op == "label") return js_string(w.label);
        if (op == "version") return js_string(options_.app_version);
        if (op == "minimize") {
            gtk_window_iconify(win);
            return "null";
        }
        if (op == "toggle_maximize") {
            if (gtk_window_is_maximized(win)) {
                gtk_window_unmaximize(win);
            } else {
                gtk_window_maximize(win);
            }
            return "null";
        }
        if (op == "close") {
            request_close(w);
            return "null";
        }
        if (op == "is_maximized") return gtk_window_is_maximized(win) ? "true" : "false";
        if (op == "is_visible") return gtk_widget_get_visible(w.window) ? "true" : "false";
        if (op == "start_dragging") {
            start_drag(w);
            return "null";
        }
        // "listen", "unlisten" and "resized" live in the page's bridge script.
        return std::unexpected("shell operation " + std::string(op) + " is not available here");
    }

    // Hands the move over to the window manager, starting from the pointer's current position in
    // screen coordinates. It names the primary button, so a page should call it while that button
    // is held down. Without a realised window or a pointer device nothing happens.
    void start_drag(Window& w) {
        GdkWindow* gdk = gtk_widget_get_window(w.window);
        if (!gdk) return;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(w.window), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    }

    // Common path for the window's close button, a page's window.close() and the "close"
    // operation, so all three follow the same rule.
    void request_close(Window& w) {
        if (close_handler_) {
            close_handler_(w.label);
        } else {
            gtk_widget_hide(w.window);
        }
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        guard_c_callback([w] { w->shell->request_close(*w); });
        return TRUE;  // windows are hidden, never destroyed, by a close request
    }

    // The page or the automation driver closes the view. A driver ends its session this way: the
    // program it started then ends too. A page's window.close() is an ordinary close request.
    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        guard_c_callback([w] {
            if (w->shell->options_.automation) {
                w->shell->quit(0);
            } else {
                w->shell->request_close(*w);
            }
        });
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
        auto* w = static_cast<Window*>(data);
        // Configure events also come when a window only moves, so the size is compared first. A
        // change from 800 by 600 to 800 by 700 sends {"width":800,"height":700}; a plain move
        // sends nothing.
        if (event->width != w->last_width || event->height != w->last_height) {
            w->last_width = event->width;
            w->last_height = event->height;
            w->shell->emit(w->label, "shell://resized",
                           "{\"width\":" + std::to_string(event->width) + ",\"height\":" +
                               std::to_string(event->height) + "}");
        }
        // FALSE lets GTK go on with its own handling, which it needs to lay out the window's
        // content.
        return FALSE;
    }

    // ---- automation ------------------------------------------------------------------------

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        auto* info = webkit_application_info_new();
        webkit_application_info_set_name(info, shell->options_.app_name.c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_view), shell);
    }

    // Gives the driver the existing "main" view instead of making a new one. That window must have
    // been created before, with automation on, or the driver gets no view. It is shown first,
    // because windows are created hidden.
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        auto* w = shell->find("main");
        if (!w) return nullptr;
        shell->show("main");
        return w->view;
    }

    // ---- tray -------------------------------------------------------------------------------

    static TrayButton tray_button(guint button) {
        // Button 3 is right and 2 is middle by X convention; other numbers count as left.
        return button == 3 ? TrayButton::right : button == 2 ? TrayButton::middle : TrayButton::left;
    }

    // Reports the press to the host and then opens the menu if a left click should do so. GDK
    // sends ordinary presses before the double-press event, so on_icon sees clicks before a double
    // click.
    static gboolean on_tray_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        guard_c_callback([&] {
            if (!shell->tray_options_.on_icon) return;
            TrayIconEvent e;
            e.kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::double_click : TrayIconEvent::Kind::click;
            e.button = tray_button(event->button);
            e.state = TrayButtonState::pressed;
            shell->tray_options_.on_icon(e);
        });
        // The type test keeps the double-press event from opening the menu again. Returning TRUE
        // stops further handling of this press.
        if (event->button == 1 && event->type == GDK_BUTTON_PRESS && shell->tray_options_.menu_on_left_click) {
            shell->popup_tray_menu(event->button, event->time);
            return TRUE;
        }
        return FALSE;  // the default handler turns a right click into "popup-menu"
    }

    static gboolean on_tray_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        guard_c_callback([&] {
            if (!shell->tray_options_.on_icon) return;
            shell->tray_options_.on_icon(
                {TrayIconEvent::Kind::click, tray_button(event->button), TrayButtonState::released});
        });
        return FALSE;
    }

    static void on_tray_popup(GtkStatusIcon*, guint button, guint time, gpointer self) {
        static_cast<GtkShell*>(self)->popup_tray_menu(button, time);
    }

    // Shared by the left-click rule and the "popup-menu" signal. The button and time of the
    // original event are passed on, because GTK uses them to grab the pointer and to tell which
    // release belongs to the click.
    void popup_tray_menu(guint button, guint time) {
        if (!tray_menu_) return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_menu_popup(GTK_MENU(tray_menu_), nullptr, nullptr, gtk_status_icon_position_menu, tray_, button, time);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    // Each menu entry's signal connection owns one of these and deletes it when the entry goes.
    // The shell pointer is borrowed.
    struct TrayItemData {
        GtkShell* shell;
        std::string id;
    };

    ShellOptions options_;
    std::thread::id main_thread_;
    // Guards native_ids_ and nothing else. It is mutable so that the const native_window() can
    // lock it.
    mutable std::mutex native_mutex_;
    // Kept beside windows_ so that other threads can read an id without touching the window map.
    // create_window() and destroy_window() must update both.
    std::map<std::string, std::uint64_t, std::less<>> native_ids_;
    GdkPixbuf* default_icon_ = nullptr;
    GtkStatusIcon* tray_ = nullptr;
    GtkWidget* tray_menu_ = nullptr;
    TrayOptions tray_options_;
    WebKitWebsiteDataManager* data_manager_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    // Main thread only. The transparent comparator allows lookup by string_view without building a
    // string.
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
    std::function<void()> setup_;
    CommandHandler handler_;
    std::function<void(std::string_view)> close_handler_;
    int exit_code_ = 0;
    bool quit_requested_ = false;
    // Events to the pages, batched into one script per window.
    EmitBatcher emits_{&GtkShell::idle_dispatch, [this] { return window_labels(); },
                       [this](std::string_view label, std::string_view script) { evaluate(label, script); }};
};

// GtkStatusIcon speaks the XEmbed system tray, which desktops that show StatusNotifier items also
// carry over (through a proxy). It reports left and right clicks separately, as the menu rule
// needs. Without a tray on the screen the icon simply waits to be embedded.
std::expected<void, std::string> GtkShell::create_tray(TrayOptions options) {
    if (tray_) return std::unexpected(std::string("the tray icon exists already"));
    if (!gdk_screen_get_default()) return std::unexpected(std::string("no screen for a tray icon"));
    // Stored before the menu is built, because the loop below reads it and the tray signals look
    // up their callbacks in it at the time of each event.
    tray_options_ = std::move(options);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    tray_ = default_icon_ ? gtk_status_icon_new_from_pixbuf(default_icon_) : gtk_status_icon_new();
    if (!tray_) return std::unexpected(std::string("the status icon cannot be made"));
    tray_menu_ = gtk_menu_new();
    // Takes a reference owned by the shell, which the destructor gives back. Entries appended
    // below belong to the menu.
    g_object_ref_sink(tray_menu_);
    for (const auto& item : tray_options_.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        // The data form of connect is used for its destroy notify, which frees the TrayItemData
        // together with the connection. The id is copied into it, and on_menu is looked up at each
        // activation, so an absent callback is simply skipped.
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* d = static_cast<TrayItemData*>(data);
                guard_c_callback([d] {
                    if (d->shell->tray_options_.on_menu) d->shell->tray_options_.on_menu(d->id);
                });
            }),
            new TrayItemData{this, item.id}, [](gpointer data, GClosure*) { delete static_cast<TrayItemData*>(data); },
            GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(tray_menu_), entry);
    }
    gtk_widget_show_all(tray_menu_);
    gtk_status_icon_set_name(tray_, tray_options_.id.c_str());
    gtk_status_icon_set_title(tray_, tray_options_.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(tray_, tray_options_.tooltip.c_str());
    g_signal_connect(tray_, "button-press-event", G_CALLBACK(&GtkShell::on_tray_press), this);
    g_signal_connect(tray_, "button-release-event", G_CALLBACK(&GtkShell::on_tray_release), this);
    g_signal_connect(tray_, "popup-menu", G_CALLBACK(&GtkShell::on_tray_popup), this);
    gtk_status_icon_set_visible(tray_, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return {};
}

}  // namespace

// Calls the constructor, so GTK is initialised here and the calling thread becomes the shell's
// main thread.
std::unique_ptr<Shell> make_gtk_shell(ShellOptions options) { return std::make_unique<GtkShell>(std::move(options)); }

}  // namespace orvane::platform
