/* orvane-blank-webview [VIEWS]: opens VIEWS windows (1 by default), each a web view showing an
 * empty page, prints "ready" once all have loaded, and runs until stopped. */
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static int pending;

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED && --pending == 0) {
        printf("ready\n");
        fflush(stdout);
    }
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    int views = argc > 1 ? atoi(argv[1]) : 1;
    if (views < 1) views = 1;
    pending = views;
    for (int i = 0; i < views; i++) {
        GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
        GtkWidget *view = webkit_web_view_new();
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
        gtk_container_add(GTK_CONTAINER(window), view);
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", NULL);
        gtk_widget_show_all(window);
    }
    gtk_main();
    return 0;
}
