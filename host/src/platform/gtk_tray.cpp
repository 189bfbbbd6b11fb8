#include "platform/gtk_tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <thread>

#include "core/log.hpp"
#include "core/panic.hpp"
#include "core/thread_name.hpp"
#include "platform/files.hpp"
#include "platform/gtk_shell.hpp"
#include "platform/session_bus.hpp"

namespace orvane::platform {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr int kProbeTimeoutMs = 2000;

TrayButton tray_button(guint button) {
    return button == 3 ? TrayButton::right : button == 2 ? TrayButton::middle : TrayButton::left;
}

struct TrayItemData {
    std::function<void(std::string_view)>* on_menu;  // the tray's, which outlives the menu
    std::string id;
};

// The icon's PNG bytes, encoded in memory; empty when it does not encode.
std::string encode_png(GdkPixbuf* icon) {
    gchar* raw = nullptr;
    gsize size = 0;
    GError* raw_error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(icon, &raw, &size, "png", &raw_error, nullptr)) {
        GErrorPtr error(raw_error);
        log::warn(log::kLib, "tray icon picture does not encode: {}", error_text(error, ""));
        return {};
    }
    GCharPtr owned(raw);
    return std::string(raw, size);
}

}  // namespace

// The icon file's writing, shared between the tray and the thread that writes it. `tray` is read
// and cleared on the main thread only.
struct GtkTray::IconFile {
    GtkTray* tray = nullptr;
};

GtkTray::GtkTray(TrayOptions options, GdkPixbuf* icon, std::filesystem::path icon_dir, std::string app_id)
    : options_(std::move(options)), icon_dir_(std::move(icon_dir)), app_id_(std::move(app_id)) {
    if (icon) icon_.reset(GDK_PIXBUF(g_object_ref(icon)));
    build_menu();
    start_icon_file();
    auto bus = session_bus_if_any();
    if (!bus) {
        show_as_xembed("no session bus");
        return;
    }
    // Asked without waiting: the answer comes back through the main loop.
    probe_.reset(g_cancellable_new());
    g_dbus_connection_call(bus.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, probe_.get(),
                           &GtkTray::on_probe, this);
}

GtkTray::~GtkTray() {
    if (icon_file_) icon_file_->tray = nullptr;
    if (probe_) g_cancellable_cancel(probe_.get());
    if (indicator_) g_signal_handlers_disconnect_by_data(indicator_.get(), this);
    if (status_icon_) g_signal_handlers_disconnect_by_data(status_icon_.get(), this);
}

bool GtkTray::shown() const {
    switch (host_) {
        case Host::deciding: return false;
        case Host::status_notifier: return connected_;
        case Host::xembed:
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            return gtk_status_icon_is_embedded(status_icon_.get());
            G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return false;
}

void GtkTray::build_menu() {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    menu_.reset(menu);
    for (const auto& item : options_.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* d = static_cast<TrayItemData*>(data);
                guard_c_callback([d] {
                    if (*d->on_menu) (*d->on_menu)(d->id);
                });
            }),
            new TrayItemData{&options_.on_menu, item.id},
            [](gpointer data, GClosure*) { delete static_cast<TrayItemData*>(data); }, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
}

void GtkTray::on_probe(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error));
    GErrorPtr error(raw_error);
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the tray is gone
    auto* tray = static_cast<GtkTray*>(self);
    guard_c_callback([&] {
        bool host_there = false;
        if (reply) {
            GVariant* raw_value = nullptr;
            g_variant_get(reply.get(), "(v)", &raw_value);
            GVariantPtr value(raw_value);
            host_there = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
        }
        if (host_there) {
            tray->show_as_status_notifier();
        } else if (reply) {
            tray->show_as_xembed("a StatusNotifier watcher runs without a host");
        } else {
            log::debug(log::kLib, "no StatusNotifier watcher: {}", error_text(error, ""));
            tray->show_as_xembed("no StatusNotifier host on the session bus");
        }
    });
}

// StatusNotifier hosts read the icon from a file: the program's own picture, in a private folder.
// It is written from the start, off the main thread, through the platform's writer: a whole new
// file renamed into place, so nothing planted under its name (a FIFO, a link to a file of the
// user's) is ever opened or written through, and a link in the folder's place is refused, its
// target's mode untouched.
void GtkTray::start_icon_file() {
    std::string png = icon_ ? encode_png(icon_.get()) : std::string();
    if (png.empty()) {
        icon_name_ = "application-x-executable";
        return;
    }
    icon_file_ = std::make_shared<IconFile>();
    icon_file_->tray = this;
    std::thread([state = icon_file_, folder = icon_dir_, name = app_id_ + "-tray", png = std::move(png)] {
        set_current_thread_name("tray-icon");
        std::string failure;
        if (auto made = make_private_folder(folder); !made) {
            failure = "the folder " + folder.string() + ": " + describe(made.error());
        } else if (auto written = write_file_atomically(folder / (name + ".png"), png, {.mode = 0600}); !written) {
            failure = written.error();
        }
        if (!failure.empty()) log::warn(log::kLib, "tray icon picture not written: {}", failure);
        // Back on the main thread, where the tray lives (or is gone by then).
        GtkShell::idle_dispatch([state, icon_name = failure.empty() ? name : std::string()] {
            if (state->tray) state->tray->icon_file_written(icon_name);
        });
    }).detach();
}

void GtkTray::icon_file_written(const std::string& name) {
    icon_name_ = name.empty() ? "application-x-executable" : name;
    if (status_notifier_waiting_) show_as_status_notifier();
}

void GtkTray::show_as_status_notifier() {
    // The host reads the picture from its file: the item waits for the file's writing.
    status_notifier_waiting_ = icon_name_.empty();
    if (status_notifier_waiting_) return;
    indicator_.reset(app_indicator_new_with_path(app_id_.c_str(), icon_name_.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir_.c_str()));
    app_indicator_set_title(indicator_.get(), options_.tooltip.c_str());
    // The host shows this menu on a click; the item itself reports no clicks of its own.
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
    g_signal_connect(indicator_.get(), APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(&GtkTray::on_connection_changed), this);
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    host_ = Host::status_notifier;
    log::info(log::kLib, "tray icon: a StatusNotifier item");
}

void GtkTray::on_connection_changed(AppIndicator*, gboolean connected, gpointer self) {
    static_cast<GtkTray*>(self)->connected_ = connected;
}

void GtkTray::show_as_xembed(std::string_view why) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    status_icon_.reset(icon_ ? gtk_status_icon_new_from_pixbuf(icon_.get()) : gtk_status_icon_new());
    // No gtk_status_icon_set_name: on an icon already in a tray it takes the icon out and puts it
    // back, which upsets GDK's update counting (a Gdk-CRITICAL on every start beside a tray). The
    // icon keeps the program's own window class instead.
    gtk_status_icon_set_title(status_icon_.get(), options_.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(status_icon_.get(), options_.tooltip.c_str());
    g_signal_connect(status_icon_.get(), "button-press-event", G_CALLBACK(&GtkTray::on_press), this);
    g_signal_connect(status_icon_.get(), "button-release-event", G_CALLBACK(&GtkTray::on_release), this);
    g_signal_connect(status_icon_.get(), "popup-menu", G_CALLBACK(&GtkTray::on_popup), this);
    gtk_status_icon_set_visible(status_icon_.get(), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    host_ = Host::xembed;
    // Without a tray to embed it, closing the launcher only minimises it.
    log::info(log::kLib, "tray icon: an XEmbed icon, shown once a tray embeds it ({})", why);
}

gboolean GtkTray::on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    guard_c_callback([&] {
        if (!tray->options_.on_icon) return;
        TrayIconEvent e;
        e.kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::double_click : TrayIconEvent::Kind::click;
        e.button = tray_button(event->button);
        e.state = TrayButtonState::pressed;
        tray->options_.on_icon(e);
    });
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS && tray->options_.menu_on_left_click) {
        tray->popup_menu(event->button, event->time);
        return TRUE;
    }
    return FALSE;  // the default handler turns a right click into "popup-menu"
}

gboolean GtkTray::on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    guard_c_callback([&] {
        if (!tray->options_.on_icon) return;
        tray->options_.on_icon({TrayIconEvent::Kind::click, tray_button(event->button), TrayButtonState::released});
    });
    return FALSE;
}

void GtkTray::on_popup(GtkStatusIcon*, guint button, guint time, gpointer self) {
    static_cast<GtkTray*>(self)->popup_menu(button, time);
}

void GtkTray::popup_menu(guint button, guint time) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(GTK_MENU(menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu, status_icon_.get(), button,
                   time);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// ---- the shell's side ----------------------------------------------------------------------

std::expected<void, std::string> GtkShell::create_tray(TrayOptions options) {
    if (tray_) return std::unexpected(std::string("the tray icon exists already"));
    if (!gdk_screen_get_default()) return std::unexpected(std::string("no screen for a tray icon"));
    std::string app_id = options_.app_name;
    for (char& c : app_id) c = static_cast<char>(g_ascii_tolower(c));
    tray_ = std::make_unique<GtkTray>(std::move(options), default_icon_.get(), options_.data_dir / "tray",
                                      std::move(app_id));
    return {};
}

bool GtkShell::tray_shown() const { return tray_ && tray_->shown(); }

}  // namespace orvane::platform
