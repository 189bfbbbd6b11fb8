#include "platform/start_failure.hpp"

#include <gtk/gtk.h>

#include <string>

namespace orvane::platform {

void show_start_failure(std::string_view title, std::string_view heading, std::string_view detail) {
    if (!gtk_init_check(nullptr, nullptr)) return;
    // As the program's other GTK widgets: the theme's dark variant.
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }
    const std::string heading_text(heading), detail_text(detail), title_text(title);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                               heading_text.c_str());
    // The button speaks the program's language, whatever the system's.
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Đóng", GTK_RESPONSE_CLOSE);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail_text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title_text.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // The window goes from the screen before the process ends.
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace orvane::platform
