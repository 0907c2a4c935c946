// The failures of a system VPN start. Their message is the text the user is shown; the log gets each
// failure's own code and English text instead (VpnStartFailure::logText), so that a log line reads the
// same whatever the interface language.
//
//   throw VpnStartStateError("<the user's text>", "LOAD_ERROR", "the configuration could not be loaded");
//   ... vpnFailureLogText(error)  ->  "LOAD_ERROR: the configuration could not be loaded"
#pragma once

#include <chrono>
#include <exception>
#include <string>

#include "engine/core/errors.h"

namespace zelvo {

class VpnStartFailure {
public:
    VpnStartFailure(std::string code, std::string englishText)
        : code_(std::move(code)), englishText_(std::move(englishText)) {}
    virtual ~VpnStartFailure() = default;

    const std::string& code() const { return code_; }
    const std::string& englishText() const { return englishText_; }
    // "<code>: <English text>"
    std::string logText() const { return code_ + ": " + englishText_; }

private:
    std::string code_;
    std::string englishText_;
};

// A start that failed; its text form is StateError's with the user's text.
class VpnStartStateError : public StateError, public VpnStartFailure {
public:
    VpnStartStateError(std::string userText, std::string code, std::string englishText)
        : StateError(std::move(userText)), VpnStartFailure(std::move(code), std::move(englishText)) {}
};

// A start that did not finish in time; its text form is TimeoutError's with the user's text.
class VpnStartTimeoutError : public TimeoutError, public VpnStartFailure {
public:
    VpnStartTimeoutError(std::chrono::milliseconds duration, std::string userText, std::string code,
                         std::string englishText)
        : TimeoutError(duration, std::move(userText)), VpnStartFailure(std::move(code), std::move(englishText)) {}
};

// For the log: a start failure's type name, code and English text; any other error's text form.
std::string vpnFailureLogText(const std::exception_ptr& error);

}  // namespace zelvo
