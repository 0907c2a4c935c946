// The one error hierarchy of the system. Every error has a stable type name, which callers use to
// classify it, and a text form. Screens match words of some text forms ("Bad state: ",
// "TimeoutException after ", "FormatException: "), so those forms are exact.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace zelvo {

class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    ~Error() override = default;

    // The stable name of the error's kind ("GrpcError", "StateError", ...).
    virtual std::string typeName() const { return "Exception"; }
    // The error as a user of the system's logs sees it, e.g. "Bad state: no session".
    virtual std::string textForm() const;
    const std::string& message() const { return message_; }
    const char* what() const noexcept override;

private:
    std::string message_;
    mutable std::string what_;
};

// A call on an object in the wrong state: "Bad state: <message>".
class StateError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "StateError"; }
    std::string textForm() const override { return "Bad state: " + message(); }
};

// Input that could not be read: "FormatException: <message>".
class FormatError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "FormatException"; }
    std::string textForm() const override { return "FormatException: " + message(); }
};

// A wait that gave up: "TimeoutException after 0:00:05.000000: <message>".
class TimeoutError : public Error {
public:
    TimeoutError(std::chrono::milliseconds duration, std::string message)
        : Error(std::move(message)), duration_(duration) {}
    std::string typeName() const override { return "TimeoutException"; }
    std::string textForm() const override;
    std::chrono::milliseconds duration() const { return duration_; }

private:
    std::chrono::milliseconds duration_;
};

// Formats a duration as hours:minutes:seconds.microseconds ("0:00:35.000000").
std::string formatDuration(std::chrono::microseconds d);

// A failed gRPC call: the status code, its canonical name and the server's (or transport's) message.
class GrpcError : public Error {
public:
    GrpcError(int code, std::string message);
    std::string typeName() const override { return "GrpcError"; }
    std::string textForm() const override;
    int code() const { return code_; }
    const std::string& codeName() const { return codeName_; }

    // The canonical name of a status code ("UNAUTHENTICATED" for 16), "UNKNOWN" outside 0..16.
    static std::string nameOf(int code);

private:
    int code_;
    std::string codeName_;
};

// A failure answered by the other side of a method channel.
// The details are kept as their text form; the channel layer keeps the typed value.
class PlatformError : public Error {
public:
    PlatformError(std::string code, std::optional<std::string> message, std::string detailsText = "null")
        : Error(message.value_or("")), code_(std::move(code)), hasMessage_(message.has_value()),
          detailsText_(std::move(detailsText)) {}
    std::string typeName() const override { return "PlatformException"; }
    std::string textForm() const override;
    const std::string& code() const { return code_; }
    bool hasMessage() const { return hasMessage_; }
    const std::string& detailsText() const { return detailsText_; }

private:
    std::string code_;
    bool hasMessage_;
    std::string detailsText_;
};

// A channel method that the other side does not implement.
class MissingPluginError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "MissingPluginException"; }
    std::string textForm() const override { return "MissingPluginException(" + message() + ")"; }
};

// The type name and text form of any exception, ours or not.
struct ErrorDescription {
    std::string typeName;
    std::string textForm;
};
ErrorDescription describe(const std::exception_ptr& error);

// Finds the error of type E inside an exception pointer, or nullptr. The pointer stays valid while
// `error` (which owns the exception object) lives.
template <class E>
const E* errorAs(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace zelvo
