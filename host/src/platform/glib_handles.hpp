#pragma once
// GLib values in handles, each with its own release, for the platform layer's own files.
#include <glib-object.h>

#include <memory>

namespace orvane::platform {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// A value of a library's own type in a handle that releases it with `release`.
template <auto release>
struct ReleaseWith {
    template <class T>
    void operator()(T* value) const {
        release(value);
    }
};
template <class T, auto release>
using Owned = std::unique_ptr<T, ReleaseWith<release>>;

// The message of an error, or `otherwise` without one.
inline const char* error_text(const GErrorPtr& error, const char* otherwise) {
    return error && error->message ? error->message : otherwise;
}

}  // namespace orvane::platform
