#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace quon {

// Identities of the fixed errors that callers test for. Wrapping keeps the
// identity, so a caller can still recognise a wrapped ErrNotFound.
enum class ErrorId {
    none,
    canceled,          // the command's context was cancelled (Ctrl-C, SIGTERM)
    deadline_exceeded, // a context deadline or a client timeout ran out
    not_sent,          // http: no connection was made, so no byte of the request left
    not_found,         // tokenstore: no token for the key
    not_authenticated, // apiclient: no stored token
    token_refresh_failed,
    not_a_terminal, // Confirm without a terminal on stdin
    keyring_failed, // tokenstore: a keyring is there but could not be used
                    // (locked, stopped answering), so it may still hold a token
    no_session_bus, // tokenstore: no session bus is configured at all (a headless
                    // machine), so the token file is the expected store
};

// An error value: the message chain built by wrapping ("load config: ..."),
// an identity for the fixed errors, and an optional process exit code.
class Error {
  public:
    Error() = default;
    explicit Error(std::string message, ErrorId id = ErrorId::none,
                   std::optional<int> exit_code = std::nullopt)
        : message_(std::move(message)), id_(id), exit_code_(exit_code) {}

    const std::string& message() const { return message_; }
    ErrorId id() const { return id_; }
    bool is(ErrorId id) const { return id_ == id; }
    std::optional<int> exit_code() const { return exit_code_; }

    // "context: message", keeping the identity and exit code.
    Error wrap(std::string_view context) const {
        return Error(fmt::format("{}: {}", context, message_), id_, exit_code_);
    }

  private:
    std::string message_;
    ErrorId id_ = ErrorId::none;
    std::optional<int> exit_code_;
};

template <class T> using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) {
    return std::unexpected(std::move(e));
}

template <class... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
    return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

// Adds one layer of context to the error of a failed result (g++ 12 has no
// std::expected::transform_error yet).
template <class T>
std::expected<T, Error> wrap_error(std::expected<T, Error>&& result, std::string_view context) {
    if (!result) return std::unexpected(result.error().wrap(context));
    return std::move(result);
}

namespace detail {
template <class E> auto unwrap(E&& e) {
    if constexpr (std::is_void_v<typename std::remove_cvref_t<E>::value_type>) {
        return;
    } else {
        return std::move(*e);
    }
}
} // namespace detail

} // namespace quon

// Evaluates a std::expected expression; on failure returns its error from the
// enclosing function, otherwise yields the value. Keeps call sites flat.
#define QUON_TRY(expr)                                                                             \
    ({                                                                                             \
        auto&& quon_try_result_ = (expr);                                                          \
        if (!quon_try_result_) return std::unexpected(std::move(quon_try_result_).error());        \
        ::quon::detail::unwrap(std::move(quon_try_result_));                                       \
    })
