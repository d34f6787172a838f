#pragma once
// The one result type below the handlers: a value, or an error that says what went wrong and,
// where the system gave one, its errno. Marked [[nodiscard]] so that a dropped error is a
// compiler warning, not a silent loss.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace daridu {

struct Error {
    std::string description;  // readable on its own: the system's words or ours
    int code = 0;             // the errno behind it; 0 when none

    // The system's description of `code` (strerror), with the code kept.
    static Error fromErrno(int code);
    // `context` + ": " + the system's description of `code`.
    static Error fromErrno(int code, std::string_view context);
};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

// Success without a value, or an error.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }

  private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace daridu
