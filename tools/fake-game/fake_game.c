/* A stand-in for the game on a test display: one top-level X window with the game's window
 * class and title, reporting on standard output what reaches it, one line per event:
 *   ready WINDOW            the window is mapped (its X id, decimal)
 *   button N X Y            a mouse button press at window coordinates
 *   key KEYSYM              a key press (the keysym's name)
 *   focus in|out            keyboard focus arrived or left
 *   configure X Y W H       the window's new size and place (root coordinates)
 * Options: --title TEXT, --class NAME, --geometry WxH+X+Y, --no-decorations. It runs until
 * killed or closed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, win, &delete_window, 1);
    XMapWindow(dpy, win);

    int reported_ready = 0;
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
            case MapNotify:
                if (!reported_ready) {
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
                break;
            }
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
