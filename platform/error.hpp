#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarnwick {

// The few errors that a caller recognises by kind rather than by text.
enum class ErrorKind {
    plain,
    no_content,    // a BMRS response that says it has no data
    end_of_input,  // the user ended console input (Ctrl-C, Ctrl-D)
    cancelled,     // the data run was cancelled while this step waited
    conflict,      // the database ended a transaction to break a deadlock or a serialization
                   // conflict: the same work may succeed when tried again
    too_large,     // an answer larger than the most that is read: asking again would not help
};

// An error carried as a value: the text the user reads, and its kind.
class Error {
  public:
    explicit Error(std::string text, ErrorKind kind = ErrorKind::plain)
        : text_(std::move(text)), kind_(kind) {}

    const std::string& text() const { return text_; }
    ErrorKind kind() const { return kind_; }

  private:
    std::string text_;
    ErrorKind kind_;
};

// A new error whose text is the step's words, ": " and the cause's text.
inline Error Wrap(std::string_view context, const Error& cause) {
    std::string text{context};
    text += ": ";
    text += cause.text();
    return Error(std::move(text));
}

// The outcome of an operation that returns nothing but may fail: success, or the error.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }  // true on success, as a Result's

    // Precondition: the operation failed.
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};
inline const Status kOk;

// A value or the error that prevented it.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(state_); }
    // The error as a Status, or success.
    Status status() const { return ok() ? Status{} : Status{error()}; }

  private:
    std::variant<T, Error> state_;
};

}  // namespace tarnwick
