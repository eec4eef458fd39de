// Owning handles for GLib, GObject and GTK values, for the targets that link GLib. Move-only.
#pragma once

#include <glib-object.h>

#include <utility>

#include "tvq/handle.hpp"

namespace tvq {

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

using GErrorPtr = Handle<GError, g_error_free>;
using GCharPtr = Handle<gchar, g_free>;
using GBytesPtr = Handle<GBytes, g_bytes_unref>;
using GVariantPtr = Handle<GVariant, g_variant_unref>;

}  // namespace tvq
