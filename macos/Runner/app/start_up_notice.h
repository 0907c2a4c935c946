// What a user who started the program from the desktop is told when it cannot run: a short message
// box in the system's language, which closes itself after a while. Where nobody can see a window
// (the offscreen and minimal platforms of tests and services) nothing is shown; the log has it all.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include <QString>

namespace zelvo {

// Remembers the reason App gave for refusing to start (App's entry logs it and returns no root
// view), while it lives.
class StartUpFailureWatch {
public:
    StartUpFailureWatch();
    ~StartUpFailureWatch();
    StartUpFailureWatch(const StartUpFailureWatch&) = delete;
    StartUpFailureWatch& operator=(const StartUpFailureWatch&) = delete;

    // The reason to show for `error`: App's own when it logged one, else the error's.
    std::string reasonFor(const std::exception_ptr& error) const;
    // App refused to start and logged why: the failure that follows is that refusal, already told.
    bool appRefused() const;

private:
    int sink_;
    std::optional<std::string> appReason_;
};

// An error's text without the name of its kind ("FormatException: ", "Bad state: ",
// "PlatformException(code, message, details)").
std::string readableReason(const std::string& textForm);

// "Zelvo VPN could not start." in the language (en, ru, zh, ar; others get English).
QString startUpFailedText(const QString& language);
QString runningProgramDoesNotAnswerText(const QString& language);

// The system's language, two letters.
QString systemLanguage();

// Shows the box (with `details` under the text when given) until it is closed or 15 s pass.
void tellTheUser(const QString& text, const QString& details = {});

}  // namespace zelvo
