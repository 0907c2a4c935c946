// The developer log. Each line has a tag (the class or area that writes it), a level, the text, and
// optionally the error and one stack line. Lines go to every installed sink; tests install a capture.
//
// Never pass a token, password, recovery phrase, tunnel configuration or share link to the log: log
// that such a value was present, not the value.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogRecord {
    std::string tag;
    LogLevel level = LogLevel::Info;
    std::string message;
    std::optional<std::string> error;  // the error's text form
    std::optional<std::string> stack;  // one line: where the failure was seen
};

class Log {
public:
    using Sink = std::function<void(const LogRecord&)>;

    static void write(LogRecord record);
    static void debug(const std::string& tag, const std::string& message) { write({tag, LogLevel::Debug, message, {}, {}}); }
    static void info(const std::string& tag, const std::string& message) { write({tag, LogLevel::Info, message, {}, {}}); }
    static void warning(const std::string& tag, const std::string& message) {
        write({tag, LogLevel::Warning, message, {}, {}});
    }
    static void error(const std::string& tag, const std::string& message) { write({tag, LogLevel::Error, message, {}, {}}); }
    // A failure: "<message>" with the error's text form, and a "📍 Stack trace: " line when a stack is given.
    static void failure(const std::string& tag, const std::string& message, const std::exception_ptr& error,
                        const std::string& stack = {});

    // Adds a sink; returns an id for removeSink. The default sink writes to standard error.
    static int addSink(Sink sink);
    static void removeSink(int id);
    // Turns the standard-error sink on or off (tests keep it on; it only prints).
    static void setConsoleEnabled(bool enabled);

    // The text of one record as the console shows it.
    static std::string format(const LogRecord& record);
};

// Captures every log line while it lives. Thread-safe.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // Every line's message (and error text when present), for substring checks.
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;
    void clear();

private:
    int id_;
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

}  // namespace zelvo
