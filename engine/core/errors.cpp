/*
 * Builds the text of errors and reduces a stored exception to a type name and a text. The virtual
 * textForm() is the source of the wording: what() calls it, so code that catches only
 * std::exception reads the same text, and describe() rethrows the exception to reach it.
 * formatDuration() supplies the time in the timeout text.
 */
#include "engine/core/errors.h"

#include <array>
#include <cstdio>

namespace zelvo {

std::string Error::textForm() const {
    return message_.empty() ? "Exception" : "Exception: " + message_;
}

const char* Error::what() const noexcept {
    try {
        // Kept in the object because the returned pointer must outlive this call; the next what()
        // on the same object may replace it.
        what_ = textForm();
        return what_.c_str();
    } catch (...) {
        // A literal needs no memory, so this works even when building the text threw.
        return "Exception";
    }
}

std::string formatDuration(std::chrono::microseconds d) {
    const bool negative = d.count() < 0;
    long long us = negative ? -d.count() : d.count();
    // Hours have no upper limit and no padding: 3'725'000'000 gives "1:02:05.000000".
    const long long hours = us / 3'600'000'000LL;
    us %= 3'600'000'000LL;
    const long long minutes = us / 60'000'000LL;
    us %= 60'000'000LL;
    const long long seconds = us / 1'000'000LL;
    us %= 1'000'000LL;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld.%06lld", negative ? "-" : "", hours, minutes, seconds, us);
    return buf;
}

std::string TimeoutError::textForm() const {
    std::string text = "TimeoutException after " + formatDuration(duration_);
    if (!message().empty()) text += ": " + message();
    return text;
}

GrpcError::GrpcError(int code, std::string message)
    : Error(std::move(message)), code_(code), codeName_(nameOf(code)) {}

std::string GrpcError::nameOf(int code) {
    static const std::array<const char*, 17> names = {
        "OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
        "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED",
        "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED"};
    if (code < 0 || code >= static_cast<int>(names.size())) return "UNKNOWN";
    return names[static_cast<size_t>(code)];
}

std::string GrpcError::textForm() const {
    return "gRPC Error (code: " + std::to_string(code_) + ", codeName: " + codeName_ + ", message: " + message() + ")";
}

std::string PlatformError::textForm() const {
    return "PlatformException(" + code_ + ", " + (hasMessage_ ? message() : std::string("null")) + ", " + detailsText_ +
           ")";
}

ErrorDescription describe(const std::exception_ptr& error) {
    if (!error) return {"Null", "null"};
    try {
        // Rethrowing is the way to learn the type. Error derives from std::exception, so its
        // handler must come first.
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return {e.typeName(), e.textForm()};
    } catch (const std::exception& e) {
        return {"Exception", e.what()};
    } catch (...) {
        return {"Unknown", "Unknown error"};
    }
}

}  // namespace zelvo
