// A value or the exact text of what went wrong. Shaped after std::expected so a later switch is
// mechanical; g++ 12 in C++20 mode has no std::expected.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tvq {

enum class Errc {
    failed,            // anything without a more precise code
    invalid_argument,  // the caller's input was rejected
    not_found,         // the thing asked for does not exist
    io,                // the operating system refused a read, write or start
};

struct Error {
    Errc code = Errc::failed;
    std::string message;  // shown to callers as it stands: no prefixes are added later
    std::source_location where = std::source_location::current();
};

// Wraps an Error so that `return tvq::unexpected(...)` reads like std::unexpected.
struct Unexpected {
    Error error;
};

inline Unexpected unexpected(std::string message, Errc code = Errc::failed,
                             std::source_location where = std::source_location::current()) {
    return Unexpected{Error{code, std::move(message), where}};
}

inline Unexpected unexpected(Error error) { return Unexpected{std::move(error)}; }

template <class T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
    Result(Unexpected u) : m_state(std::in_place_index<1>, std::move(u.error)) {}  // NOLINT

    [[nodiscard]] bool has_value() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& { return std::get<1>(m_state); }
    Error&& error() && { return std::get<1>(std::move(m_state)); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Unexpected u) : m_error(std::move(u.error)) {}  // NOLINT: implicit

    [[nodiscard]] bool has_value() const noexcept { return !m_error.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    const Error& error() const& { return *m_error; }
    Error&& error() && { return std::move(*m_error); }

private:
    std::optional<Error> m_error;
};

}  // namespace tvq
