/* A stand-in for the game on a test display: one top-level X window with the game's window
 * class and title, reporting on standard output what reaches it, one line per event:
 *   ready WINDOW            the window is mapped (its X id, decimal)
 *   button N X Y            a mouse button press at window coordinates
 *   key KEYSYM              a key press (the keysym's name)
 *   focus in|out            keyboard focus arrived or left
 *   configure X Y W H       the window's new size and place (root coordinates)
 * Options: --title TEXT, --class NAME, --geometry WxH+X+Y, --no-decorations, --fullscreen (asks the
 * window manager for the whole screen before it maps and again once mapped, as games do), --bypass-compositor (asks the
 * compositor to stop compositing while it is full screen, as SDL's games do by default). It runs
 * until killed or closed. Like the game, it draws its HUD's meters in the bottom-right corner (outlined
 * hexagons, scaled with the window as the game scales its interface), so that the overlay's
 * vitals written onto those meters can be seen in place. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The game's HUD meters in its 1920 x 1080 reference frame, anchored at the window's bottom-right
 * corner: centre x, centre y and width of each pointy-top hexagon. */
static const double kMeters[][3] = {
    {1737, 959, 115},    {1796.6, 878.5, 78}, {1836.5, 949, 78},   {1691.8, 1037.4, 60}, {1680.7, 889.3, 56},
    {1865.1, 774.3, 53}, {1646.5, 940, 60},   {1780.5, 1034.3, 53}, {1837.1, 822.8, 53}, {1893.1, 822.8, 53},
    {1865.1, 871.3, 53}, {1808, 772, 53},     {1836, 723, 53},     {1892, 723, 53},
};

/* Asks the window manager to put the mapped window full screen (an EWMH state change request). */
static void ask_fullscreen(Display* dpy, Window root, Window win) {
    XEvent ev = {0};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1; /* add */
    ev.xclient.data.l[1] = (long)XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    ev.xclient.data.l[3] = 1; /* from an application */
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy);
}

/* How the game scales its interface by the short side of the window, in pixels. */
static double interface_scale(double p) {
    static const double curve[][2] = {{576, 0.53}, {720, 0.66},  {768, 0.68}, {810, 0.69}, {823, 0.7},
                                      {900, 0.73}, {990, 0.79}, {1050, 0.87}, {1080, 1.0}};
    if (p >= 1080) return p / 1080;
    if (p <= 576) return 0.53 * p / 576;
    for (int i = 1; i < 9; ++i) {
        if (p <= curve[i][0]) {
            return curve[i - 1][1] + (curve[i][1] - curve[i - 1][1]) * (p - curve[i - 1][0]) / (curve[i][0] - curve[i - 1][0]);
        }
    }
    return 1;
}

static void draw_hud(Display* dpy, Window win, GC gc, unsigned width, unsigned height) {
    const double s = interface_scale(width < height ? width : height);
    for (size_t i = 0; i < sizeof kMeters / sizeof kMeters[0]; ++i) {
        const double cx = width - (1920 - kMeters[i][0]) * s, cy = height - (1080 - kMeters[i][1]) * s;
        const double w = kMeters[i][2] * s, h = w * 1.1547005383792515;
        XPoint p[7] = {
            {(short)cx, (short)(cy - h / 2)},         {(short)(cx + w / 2), (short)(cy - h / 4)},
            {(short)(cx + w / 2), (short)(cy + h / 4)}, {(short)cx, (short)(cy + h / 2)},
            {(short)(cx - w / 2), (short)(cy + h / 4)}, {(short)(cx - w / 2), (short)(cy - h / 4)},
            {(short)cx, (short)(cy - h / 2)},
        };
        XDrawLines(dpy, win, gc, p, 7, CoordModeOrigin);
    }
}

struct MotifHints {
    unsigned long flags, functions, decorations;
    long input_mode;
    unsigned long status;
};

int main(int argc, char** argv) {
    const char* title = "The Isle";
    const char* class_name = "UnrealWindow";
    unsigned width = 800, height = 600;
    int x = 100, y = 100;
    int decorations = 1;
    int fullscreen = 0;
    int bypass_compositor = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--title") && i + 1 < argc) {
            title = argv[++i];
        } else if (!strcmp(argv[i], "--class") && i + 1 < argc) {
            class_name = argv[++i];
        } else if (!strcmp(argv[i], "--geometry") && i + 1 < argc) {
            if (sscanf(argv[++i], "%ux%u+%d+%d", &width, &height, &x, &y) != 4) {
                fprintf(stderr, "bad geometry %s\n", argv[i]);
                return 2;
            }
        } else if (!strcmp(argv[i], "--no-decorations")) {
            decorations = 0;
        } else if (!strcmp(argv[i], "--fullscreen")) {
            fullscreen = 1;
        } else if (!strcmp(argv[i], "--bypass-compositor")) {
            bypass_compositor = 1;
        }
    }
    setvbuf(stdout, NULL, _IOLBF, 0);

    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    Window win = XCreateSimpleWindow(dpy, root, x, y, width, height, 0, BlackPixel(dpy, screen), 0x2e4a3d);
    XSelectInput(dpy, win, ButtonPressMask | KeyPressMask | FocusChangeMask | StructureNotifyMask | ExposureMask);

    XClassHint hint = {(char*)"TheIsleClient", (char*)class_name};
    XSetClassHint(dpy, win, &hint);
    XStoreName(dpy, win, title);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    (const unsigned char*)title, (int)strlen(title));
    XSizeHints size = {0};
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = (int)width;
    size.height = (int)height;
    XSetWMNormalHints(dpy, win, &size);
    XWMHints wm = {0};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(dpy, win, &wm);
    if (!decorations) {
        struct MotifHints motif = {2, 0, 0, 0, 0};
        Atom motif_atom = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
        XChangeProperty(dpy, win, motif_atom, motif_atom, 32, PropModeReplace, (const unsigned char*)&motif, 5);
    }
    if (fullscreen) {
        Atom state = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        (const unsigned char*)&state, 1);
    }
    if (bypass_compositor) {
        const long bypass = 1;
        XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_BYPASS_COMPOSITOR", False), XA_CARDINAL, 32,
                        PropModeReplace, (const unsigned char*)&bypass, 1);
    }
    Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, win, &delete_window, 1);
    XMapWindow(dpy, win);
    GC hud = XCreateGC(dpy, win, 0, NULL);
    XSetForeground(dpy, hud, 0xc9cfc2);
    XSetLineAttributes(dpy, hud, 2, LineSolid, CapRound, JoinRound);

    int reported_ready = 0;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
            case MapNotify:
                if (!reported_ready) {
                    /* The state set before mapping is only read by a window manager that looks at
                     * the right moment (sway under load sometimes tiles the window instead); a
                     * mapped window asks through the root window, which every one of them obeys. */
                    if (fullscreen) ask_fullscreen(dpy, root, win);
                    printf("ready %lu\n", (unsigned long)win);
                    reported_ready = 1;
                }
                break;
            case ButtonPress:
                printf("button %u %d %d\n", ev.xbutton.button, ev.xbutton.x, ev.xbutton.y);
                break;
            case KeyPress: {
                KeySym sym = XLookupKeysym(&ev.xkey, 0);
                const char* name = XKeysymToString(sym);
                printf("key %s\n", name ? name : "?");
                break;
            }
            case FocusIn:
                printf("focus in\n");
                break;
            case FocusOut:
                printf("focus out\n");
                break;
            case ConfigureNotify: {
                Window child;
                int rx = 0, ry = 0;
                XTranslateCoordinates(dpy, win, root, 0, 0, &rx, &ry, &child);
                printf("configure %d %d %d %d\n", rx, ry, ev.xconfigure.width, ev.xconfigure.height);
                if ((unsigned)ev.xconfigure.width != width || (unsigned)ev.xconfigure.height != height) {
                    width = (unsigned)ev.xconfigure.width;
                    height = (unsigned)ev.xconfigure.height;
                    XClearArea(dpy, win, 0, 0, 0, 0, True);
                }
                break;
            }
            case Expose:
                if (ev.xexpose.count == 0) draw_hud(dpy, win, hud, width, height);
                break;
            case ClientMessage:
                if ((Atom)ev.xclient.data.l[0] == delete_window) {
                    XCloseDisplay(dpy);
                    return 0;
                }
                break;
            default:
                break;
        }
    }
}
