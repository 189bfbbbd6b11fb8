#include "platform/x11_api.hpp"

#include <dlfcn.h>

#include <mutex>

namespace orvane::platform::x11 {

namespace {

template <class T>
bool resolve(void* library, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(library, name));
    return out != nullptr;
}

Api load() {
    Api api;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return {};
    bool ok = true;
#define ORVANE_X11_RESOLVE(name) ok = resolve(xlib, #name, api.name) && ok;
    ORVANE_XLIB_FUNCTIONS(ORVANE_X11_RESOLVE)
    if (!ok) return {};
    if (void* xres = dlopen("libXRes.so.1", RTLD_NOW | RTLD_LOCAL)) {
        bool res_ok = true;
#define ORVANE_XRES_RESOLVE(name) res_ok = resolve(xres, #name, api.name) && res_ok;
        ORVANE_XRES_FUNCTIONS(ORVANE_XRES_RESOLVE)
        api.has_xres = res_ok;
    }
    if (void* xi = dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL)) {
        bool xi_ok = true;
#define ORVANE_XI_RESOLVE(name) xi_ok = resolve(xi, #name, api.name) && xi_ok;
        ORVANE_XI_FUNCTIONS(ORVANE_XI_RESOLVE)
        api.has_xi = xi_ok;
    }
#undef ORVANE_X11_RESOLVE
#undef ORVANE_XRES_RESOLVE
#undef ORVANE_XI_RESOLVE
    return api;
}

}  // namespace

const Api* api() {
    static const Api loaded = load();
    return loaded.XOpenDisplay ? &loaded : nullptr;
}

}  // namespace orvane::platform::x11
