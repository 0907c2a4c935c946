// The failures of the desktop self-update, by what the updater does with them: an HTTP or transfer
// failure fails the run, a verification failure fails it with its message, and an installer kind the
// platform cannot open sends the user to the download page.
#pragma once

#include <string>

#include "engine/core/errors.h"

namespace zelvo {

// An HTTP request that failed or answered outside 200-299; carries the address it was for.
class HttpError : public Error {
public:
    HttpError(std::string message, std::string uri) : Error(std::move(message)), uri_(std::move(uri)) {}
    std::string typeName() const override { return "HttpException"; }
    std::string textForm() const override {
        return "HttpException: " + message() + (uri_.empty() ? "" : ", uri = " + uri_);
    }
    const std::string& uri() const { return uri_; }

private:
    std::string uri_;
};

// A value the caller should never have passed (an address that is not https, or not from an update host).
class ArgumentError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "ArgumentError"; }
    std::string textForm() const override { return "Invalid argument(s): " + message(); }
};

// Something this platform does not do (an installer kind it cannot open).
class UnsupportedError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "UnsupportedError"; }
    std::string textForm() const override { return "Unsupported operation: " + message(); }
};

// The downloaded file is not the one the manifest describes (size or SHA-256 digest).
class UpdateVerificationError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "UpdateVerificationException"; }
    std::string textForm() const override { return "UpdateVerificationException: " + message(); }
};

}  // namespace zelvo
