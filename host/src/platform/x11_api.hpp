#pragma once
// The Xlib, X-Resource, XInput 2 and Shape entry points the X11 platform code calls. libX11, libXi
// and libXext (Shape) are linked (GTK loads them anyway); libXRes, which only names a window's
// process, is optional and looked up at run time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/shape.h>

#include <memory>

namespace orvane::platform::x11 {

#define ORVANE_XLIB_FUNCTIONS(F) \
    F(XOpenDisplay)              \
    F(XCloseDisplay)             \
    F(XInternAtom)               \
    F(XGetWindowProperty)        \
    F(XFree)                     \
    F(XGetInputFocus)            \
    F(XSetInputFocus)            \
    F(XSendEvent)                \
    F(XFlush)                    \
    F(XSync)                     \
    F(XQueryKeymap)              \
    F(XKeysymToKeycode)          \
    F(XGrabKey)                  \
    F(XUngrabKey)                \
    F(XGetModifierMapping)       \
    F(XFreeModifiermap)          \
    F(XTranslateCoordinates)     \
    F(XGetGeometry)              \
    F(XGetWindowAttributes)      \
    F(XGetClassHint)             \
    F(XQueryTree)                \
    F(XEventsQueued)             \
    F(XSelectInput)              \
    F(XQueryExtension)           \
    F(XGetEventData)             \
    F(XFreeEventData)            \
    F(XNextEvent)                \
    F(XRefreshKeyboardMapping)   \
    F(XSetErrorHandler)

#define ORVANE_XI_FUNCTIONS(F) \
    F(XIQueryVersion)          \
    F(XISelectEvents)          \
    F(XIGetClientPointer)      \
    F(XIQueryPointer)

#define ORVANE_XSHAPE_FUNCTIONS(F) \
    F(XShapeQueryExtension)         \
    F(XShapeCombineRectangles)      \
    F(XShapeCombineMask)

#define ORVANE_XRES_FUNCTIONS(F) \
    F(XResQueryExtension)        \
    F(XResQueryClientIds)        \
    F(XResGetClientPid)          \
    F(XResClientIdsDestroy)

struct Api {
#define ORVANE_X11_MEMBER(name) decltype(&::name) name = nullptr;
    ORVANE_XLIB_FUNCTIONS(ORVANE_X11_MEMBER)
    ORVANE_XRES_FUNCTIONS(ORVANE_X11_MEMBER)
    ORVANE_XI_FUNCTIONS(ORVANE_X11_MEMBER)
    ORVANE_XSHAPE_FUNCTIONS(ORVANE_X11_MEMBER)
#undef ORVANE_X11_MEMBER
    // libXRes was found; without it no window's process is known.
    bool has_xres = false;
    // XInput 2 raw events; without them the key state is read from the server at every look.
    bool has_xi = true;
};

// The entry points; never none now that libX11 is linked (kept for the callers' check).
const Api* api();

// What Xlib handed out, in handles that give it back through the same entry points.
struct Free {
    const Api* x = nullptr;
    void operator()(void* data) const { x->XFree(data); }
};
template <class T>
using Ptr = std::unique_ptr<T, Free>;

struct CloseDisplay {
    const Api* x = nullptr;
    void operator()(Display* display) const { x->XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

struct FreeModifiermap {
    const Api* x = nullptr;
    void operator()(XModifierKeymap* map) const { x->XFreeModifiermap(map); }
};
using ModifiermapPtr = std::unique_ptr<XModifierKeymap, FreeModifiermap>;

// The process ids that XResQueryClientIds hands out.
class ClientIds {
public:
    explicit ClientIds(const Api& x) : x_(x) {}
    ClientIds(const ClientIds&) = delete;
    ClientIds& operator=(const ClientIds&) = delete;
    ~ClientIds() {
        if (values) x_.XResClientIdsDestroy(count, values);
    }
    long count = 0;
    XResClientIdValue* values = nullptr;

private:
    const Api& x_;
};

// The data of a generic event, read off the connection by XGetEventData; none when it could not be.
class EventData {
public:
    EventData(const Api& x, Display* display, XGenericEventCookie& cookie)
        : x_(x), display_(display), cookie_(cookie), read_(x.XGetEventData(display, &cookie)) {}
    EventData(const EventData&) = delete;
    EventData& operator=(const EventData&) = delete;
    ~EventData() {
        if (read_) x_.XFreeEventData(display_, &cookie_);
    }
    explicit operator bool() const { return read_; }

private:
    const Api& x_;
    Display* display_;
    XGenericEventCookie& cookie_;
    bool read_;
};

}  // namespace orvane::platform::x11
