#pragma once
// The GTK shell's notification-area icon, for the platform layer's own files and its tests. Linux
// desktops show such icons in one of two ways: a StatusNotifier host (KDE, most panels, GNOME with
// the usual extension) watches the session bus for items, while older panels embed an XEmbed icon.
// The icon asks the session bus once whether a StatusNotifier host is there, shows itself that way
// when one is and as an XEmbed icon otherwise, and logs which. Both carry the same menu.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gtk_shell.hpp"

typedef struct _AppIndicator AppIndicator;

namespace orvane::platform {

class GtkTray {
public:
    enum class Host { deciding, status_notifier, xembed };

    // Main thread. `icon` may be null (the toolkit's own icon then); `icon_dir` is a private folder
    // where a StatusNotifier host reads the icon from; `app_id` names the item on the session bus.
    GtkTray(TrayOptions options, GdkPixbuf* icon, std::filesystem::path icon_dir, std::string app_id);
    ~GtkTray();
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    // How the icon is shown; `deciding` until the session bus has answered.
    Host host() const { return host_; }
    // Whether a tray on the desktop shows the icon now.
    bool shown() const;

private:
    void build_menu();
    void show_as_status_notifier();
    void show_as_xembed(std::string_view why);
    struct IconFile;
    void start_icon_file();
    void icon_file_written(const std::string& name);
    void popup_menu(guint button, guint time);
    static void on_probe(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_connection_changed(AppIndicator*, gboolean connected, gpointer self);
    static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    static void on_popup(GtkStatusIcon*, guint button, guint time, gpointer self);

    TrayOptions options_;
    GObjectPtr<GdkPixbuf> icon_;
    std::filesystem::path icon_dir_;
    std::string app_id_;
    Host host_ = Host::deciding;
    // The picture's name for the StatusNotifier host once its file is written (or the toolkit's
    // own icon's when it cannot be); empty while it is being written.
    std::string icon_name_;
    std::shared_ptr<IconFile> icon_file_;
    bool status_notifier_waiting_ = false;  // the host is there, the picture not yet
    bool connected_ = false;  // the StatusNotifier watcher holds the item
    GObjectPtr<GCancellable> probe_;
    OwnedWidget menu_;
    GObjectPtr<AppIndicator> indicator_;
    GObjectPtr<GtkStatusIcon> status_icon_;
};

}  // namespace orvane::platform
