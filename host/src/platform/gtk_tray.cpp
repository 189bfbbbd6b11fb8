// The GTK shell's tray icon. GtkStatusIcon speaks the XEmbed system tray, which desktops that
// show StatusNotifier items also carry over (through a proxy). It reports left and right clicks
// separately, as the menu rule needs. Without a tray on the screen the icon simply waits to be
// embedded.
#include "core/panic.hpp"
#include "platform/gtk_shell.hpp"

namespace orvane::platform {

namespace {

TrayButton tray_button(guint button) {
    return button == 3 ? TrayButton::right : button == 2 ? TrayButton::middle : TrayButton::left;
}

struct TrayItemData {
    std::function<void(std::string_view)>* on_menu;  // the shell's, which outlives the menu
    std::string id;
};

}  // namespace

std::expected<void, std::string> GtkShell::create_tray(TrayOptions options) {
    if (tray_) return std::unexpected(std::string("the tray icon exists already"));
    if (!gdk_screen_get_default()) return std::unexpected(std::string("no screen for a tray icon"));
    tray_options_ = std::move(options);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    tray_.reset(default_icon_ ? gtk_status_icon_new_from_pixbuf(default_icon_.get()) : gtk_status_icon_new());
    if (!tray_) return std::unexpected(std::string("the status icon cannot be made"));
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    tray_menu_.reset(menu);
    for (const auto& item : tray_options_.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* d = static_cast<TrayItemData*>(data);
                guard_c_callback([d] {
                    if (*d->on_menu) (*d->on_menu)(d->id);
                });
            }),
            new TrayItemData{&tray_options_.on_menu, item.id},
            [](gpointer data, GClosure*) { delete static_cast<TrayItemData*>(data); }, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    // No gtk_status_icon_set_name: on an icon already in a tray it takes the icon out and puts it
    // back, which upsets GDK's update counting (a Gdk-CRITICAL on every start beside a tray). The
    // icon keeps the program's own window class instead.
    gtk_status_icon_set_title(tray_.get(), tray_options_.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(tray_.get(), tray_options_.tooltip.c_str());
    g_signal_connect(tray_.get(), "button-press-event", G_CALLBACK(&GtkShell::on_tray_press), this);
    g_signal_connect(tray_.get(), "button-release-event", G_CALLBACK(&GtkShell::on_tray_release), this);
    g_signal_connect(tray_.get(), "popup-menu", G_CALLBACK(&GtkShell::on_tray_popup), this);
    gtk_status_icon_set_visible(tray_.get(), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return {};
}

bool GtkShell::tray_shown() const {
    if (!tray_) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtk_status_icon_is_embedded(tray_.get());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean GtkShell::on_tray_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    guard_c_callback([&] {
        if (!shell->tray_options_.on_icon) return;
        TrayIconEvent e;
        e.kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::double_click : TrayIconEvent::Kind::click;
        e.button = tray_button(event->button);
        e.state = TrayButtonState::pressed;
        shell->tray_options_.on_icon(e);
    });
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS && shell->tray_options_.menu_on_left_click) {
        shell->popup_tray_menu(event->button, event->time);
        return TRUE;
    }
    return FALSE;  // the default handler turns a right click into "popup-menu"
}

gboolean GtkShell::on_tray_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    guard_c_callback([&] {
        if (!shell->tray_options_.on_icon) return;
        shell->tray_options_.on_icon({TrayIconEvent::Kind::click, tray_button(event->button), TrayButtonState::released});
    });
    return FALSE;
}

void GtkShell::on_tray_popup(GtkStatusIcon*, guint button, guint time, gpointer self) {
    static_cast<GtkShell*>(self)->popup_tray_menu(button, time);
}

void GtkShell::popup_tray_menu(guint button, guint time) {
    if (!tray_menu_) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(GTK_MENU(tray_menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu, tray_.get(), button,
                   time);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace orvane::platform
