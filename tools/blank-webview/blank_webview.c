/* orvane-blank-webview [VIEWS]: opens VIEWS windows (1 by default), each a web view showing an
 * empty page, prints "ready" once all have loaded, and runs until stopped.
 * orvane-blank-webview --paint: one 1100 x 720 window showing a small page like the launcher's
 * first screen (a dark ground, a heading and a line of text), prints "painted MS" with the wall
 * time (ms since the epoch) of the page's first contentful paint, and runs until stopped. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static int pending;

static const char *paint_page =
    "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\"><title>loading</title>"
    "<style>body{margin:0;background:#0f1d18;color:#f6f0da;font:14px system-ui,sans-serif}"
    "main{padding:48px}h1{font-size:28px}</style></head>"
    "<body><main><h1>Orvane</h1><p>Đang tải…</p></main><script>"
    "new PerformanceObserver((list, observer) => {"
    "  for (const e of list.getEntries()) if (e.name === 'first-contentful-paint') {"
    "    observer.disconnect();"
    "    document.title = 'painted ' + Math.round(performance.timeOrigin + e.startTime);"
    "  }"
    "}).observe({ type: 'paint', buffered: true });"
    "</script></body></html>";

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED && --pending == 0) {
        printf("ready\n");
        fflush(stdout);
    }
}

static void on_title(WebKitWebView *view, GParamSpec *pspec, gpointer data) {
    (void)pspec;
    (void)data;
    const char *title = webkit_web_view_get_title(view);
    if (title && strncmp(title, "painted ", 8) == 0) {
        printf("%s\n", title);
        fflush(stdout);
    }
}

static GtkWidget *open_view(const char *html) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
    GtkWidget *view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, NULL);
    gtk_widget_show_all(window);
    return view;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc > 1 && strcmp(argv[1], "--paint") == 0) {
        GtkWidget *view = open_view(paint_page);
        g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
        gtk_main();
        return 0;
    }
    int views = argc > 1 ? atoi(argv[1]) : 1;
    if (views < 1) views = 1;
    pending = views;
    for (int i = 0; i < views; i++) {
        GtkWidget *view = open_view("<!doctype html><html><body></body></html>");
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    }
    gtk_main();
    return 0;
}
