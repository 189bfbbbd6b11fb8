// The GTK shell's loop and application: start-up of GTK and the web context, the main loop, the
// quit signals, the main-thread dispatcher and the automation driver's hooks.
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <algorithm>
#include <csignal>

#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/gtk_shell.hpp"
#include "platform/gtk_tray.hpp"
#include "platform/process_signals.hpp"

namespace orvane::platform {

GtkShell::GtkShell(ShellOptions options) : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {
    choose_backend();
    tune_script_engine();
    gtk_init(nullptr, nullptr);
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) install_display_loss_handler();
    // The program's own GTK widgets (the tray's menu where this process draws it, dialogs) stand
    // beside dark pages: they take the theme's dark variant.
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }
    watch_compositing();
    auto data = options_.data_dir / "webview";
    auto cache = options_.data_dir / "webview-cache";
    data_manager_.reset(webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                        cache.c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
    auto* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, options_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.scheme.c_str());
    webkit_web_context_register_uri_scheme(context_.get(), options_.scheme.c_str(), &GtkShell::on_scheme_request, this,
                                           nullptr);
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
    }
}

// The pages' messages reach this process as script values, held by a script engine of its own whose
// heap stays small. Left to its defaults, that engine collects on a thread of its own with a
// marking helper for every core, all started afresh after each quiet spell: with the player idle in
// the game, a third of this process's time. On the thread that made the garbage, a collection of so
// small a heap takes a fraction of that. These options are this process's alone: the web
// processes' engines keep their defaults.
void GtkShell::tune_script_engine() {
    if (!jsc_options_set_boolean("useConcurrentGC", FALSE) || !jsc_options_set_uint("numberOfGCMarkers", 1)) {
        log::warn(log::kLib, "the script engine's collector options are not known to this engine; left as they are");
    }
}

GtkShell::~GtkShell() {
    if (composited_signal_) g_signal_handler_disconnect(gdk_screen_get_default(), composited_signal_);
    kwin_compositing_.reset();
    for (const QuitSignal& watch : quit_signals_) {
        if (watch.source) g_source_remove(watch.source);
    }
    // The windows go before the context their views were made in.
    windows_.clear();
}

int GtkShell::run(std::function<void()> setup) {
    setup_ = std::move(setup);
    watch_quit_signals();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
            auto* shell = static_cast<GtkShell*>(self);
            guard_c_callback([shell] {
                if (auto s = std::move(shell->setup_)) s();
            });
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    if (!quit_requested_) gtk_main();
    return exit_code_;
}

// A desktop log-out (SIGTERM, SIGHUP) or a terminal (SIGINT) quits like the tray's quit: the loop
// ends and the program closes down in order, exit code 0.
void GtkShell::watch_quit_signals() {
    static constexpr std::pair<int, const char*> kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (quit_signals_[i].source) continue;
        quit_signals_[i] = {this, kSignals[i].second, 0};
        quit_signals_[i].source = g_unix_signal_add(
            kSignals[i].first,
            [](gpointer data) -> gboolean {
                auto* watch = static_cast<QuitSignal*>(data);
                guard_c_callback([watch] {
                    log::info(log::kLib, "{} received, quitting", watch->name);
                    watch->shell->end_loop(0);
                });
                return G_SOURCE_CONTINUE;
            },
            &quit_signals_[i]);
    }
}

void GtkShell::end_loop(int exit_code) {
    exit_code_ = exit_code;
    quit_requested_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkShell::quit(int exit_code) {
    dispatch([this, exit_code] { end_loop(exit_code); });
}

// Through the event batcher, which keeps tasks and events in one order.
void GtkShell::dispatch(std::function<void()> task) { emits_.dispatch(std::move(task)); }

void GtkShell::dispatch_after(std::chrono::milliseconds delay, std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
        [](gpointer data) -> gboolean {
            guard_c_callback([data] { (*static_cast<std::function<void()>*>(data))(); });
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Always through an idle source, never run inline: tasks keep their submission order whichever
// thread submits them.
void GtkShell::idle_dispatch(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            guard_c_callback([data] { (*static_cast<std::function<void()>*>(data))(); });
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool GtkShell::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void GtkShell::set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

void GtkShell::set_close_handler(std::function<void(std::string_view)> handler) {
    close_handler_ = std::move(handler);
}

void GtkShell::set_page_lost_handler(std::function<void(std::string_view, std::string_view)> handler) {
    page_lost_handler_ = std::move(handler);
}

void GtkShell::set_page_loading_handler(std::function<void(std::string_view)> handler) {
    page_loading_handler_ = std::move(handler);
}

void GtkShell::set_sight_handler(std::function<void(std::string_view, bool)> handler) {
    sight_handler_ = std::move(handler);
}

// ---- automation ------------------------------------------------------------------------------

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), shell->options_.app_name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_view), shell);
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    auto* w = shell->find("main");
    if (!w) return nullptr;
    shell->show("main");
    return w->view;
}

std::unique_ptr<Shell> make_gtk_shell(ShellOptions options) { return std::make_unique<GtkShell>(std::move(options)); }

}  // namespace orvane::platform
