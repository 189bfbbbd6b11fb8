/* The screen as the X server shows it: with no arguments the whole of it as a binary PPM (P6) on
 * standard output, one GetImage of the root window; with arguments X Y [X Y ...] only those
 * pixels, one "R G B" line each, which is quick enough to poll. xwd composes a screen with windows of several depths (an RGBA
 * overlay over a game) window by window and ignores their shapes, so it cannot tell what a
 * shaped window leaves uncovered; the server's own image can. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(dpy);
    for (int i = 1; i + 1 < argc; i += 2) {
        XImage* one = XGetImage(dpy, root, atoi(argv[i]), atoi(argv[i + 1]), 1, 1, AllPlanes, ZPixmap);
        if (!one) return 1;
        unsigned long p = XGetPixel(one, 0, 0);
        printf("%lu %lu %lu\n", (p >> 16) & 255, (p >> 8) & 255, p & 255);
        XDestroyImage(one);
    }
    if (argc > 1) return 0;
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, root, &attributes);
    XImage* image = XGetImage(dpy, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        fprintf(stderr, "GetImage failed\n");
        return 1;
    }
    const unsigned long rm = image->red_mask, gm = image->green_mask, bm = image->blue_mask;
    int rs = 0, gs = 0, bs = 0;
    while (rm && !((rm >> rs) & 1)) ++rs;
    while (gm && !((gm >> gs) & 1)) ++gs;
    while (bm && !((bm >> bs) & 1)) ++bs;
    printf("P6\n%d %d\n255\n", image->width, image->height);
    unsigned char* row = malloc((size_t)image->width * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            row[x * 3] = (unsigned char)((p & rm) >> rs);
            row[x * 3 + 1] = (unsigned char)((p & gm) >> gs);
            row[x * 3 + 2] = (unsigned char)((p & bm) >> bs);
        }
        fwrite(row, 3, (size_t)image->width, stdout);
    }
    free(row);
    XDestroyImage(image);
    XCloseDisplay(dpy);
    return 0;
}
