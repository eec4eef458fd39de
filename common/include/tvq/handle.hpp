// Owning handles for C library values (libcurl, SQLite, ICU, GLib). Move-only; each releases
// with its own function, and only a value that is there.
#pragma once

#include <memory>

namespace tvq {

template <class T, auto Release>
struct Releaser {
    void operator()(T* p) const noexcept {
        if (p) Release(p);
    }
};

// Handle<sqlite3_stmt, sqlite3_finalize>: the release function's result, if any, is ignored.
template <class T, auto Release>
using Handle = std::unique_ptr<T, Releaser<T, Release>>;

}  // namespace tvq
