/*
 * Fills one table of X entry points for the whole process, on the first request. Linked functions
 * are stored by address, and the optional library's are looked up by name.
 */
#include "platform/x11_api.hpp"

#include <dlfcn.h>

namespace orvane::platform::x11 {

namespace {

template <class T>
bool resolve(void* library, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(library, name));
    return out != nullptr;
}

Api load() {
    Api api;
#define ORVANE_X11_LINKED(name) api.name = &::name;
    ORVANE_XLIB_FUNCTIONS(ORVANE_X11_LINKED)
    ORVANE_XI_FUNCTIONS(ORVANE_X11_LINKED)
    ORVANE_XSHAPE_FUNCTIONS(ORVANE_X11_LINKED)
#undef ORVANE_X11_LINKED
    // Optional: without libXRes no window's process is known.
    if (void* xres = dlopen("libXRes.so.1", RTLD_NOW | RTLD_LOCAL)) {
        bool res_ok = true;
// The lookup stands left of &&, so it runs even after an earlier one failed.
#define ORVANE_XRES_RESOLVE(name) res_ok = resolve(xres, #name, api.name) && res_ok;
        ORVANE_XRES_FUNCTIONS(ORVANE_XRES_RESOLVE)
#undef ORVANE_XRES_RESOLVE
        api.has_xres = res_ok;
    }
    // The library handle stays open, because the table's pointers lead into it.
    return api;
}

}  // namespace

const Api* api() {
    static const Api loaded = load();
    return &loaded;
}

}  // namespace orvane::platform::x11
