// Owning handles for GLib, GObject and GTK values. Move-only; each releases with its own function.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace tvq::shell {

template <class T, void (*Release)(T*)>
struct Releaser {
    void operator()(T* p) const noexcept {
        if (p) Release(p);
    }
};

template <class T, void (*Release)(T*)>
using Handle = std::unique_ptr<T, Releaser<T, Release>>;

inline void unref_gobject(GObject* obj) { g_object_unref(obj); }

// A reference to a GObject of type T that this handle owns.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static GObjectPtr adopt(T* p) { return GObjectPtr(p); }
    // Adds a reference of our own to a borrowed object.
    static GObjectPtr retain(T* p) {
        if (p) g_object_ref(p);
        return GObjectPtr(p);
    }
    GObjectPtr(GObjectPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& o) noexcept {
        if (this != &o) {
            reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    void reset() {
        if (m_p) g_object_unref(m_p);
        m_p = nullptr;
    }
    [[nodiscard]] T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    explicit GObjectPtr(T* p) : m_p(p) {}
    T* m_p = nullptr;
};

inline void free_gerror(GError* e) { g_error_free(e); }
using GErrorPtr = Handle<GError, free_gerror>;

inline void free_gchar(gchar* s) { g_free(s); }
using GCharPtr = Handle<gchar, free_gchar>;

inline void unref_gbytes(GBytes* b) { g_bytes_unref(b); }
using GBytesPtr = Handle<GBytes, unref_gbytes>;

}  // namespace tvq::shell
