/*
 * Sends log records to standard error and to the installed sinks. The convenience calls and
 * failure() end in Log::write(), which prints the record if the console is on, then hands it to
 * each sink on the calling thread. The sink table is one process-wide object behind a mutex.
 * LogCapture is a sink that stores records under its own mutex.
 */
#include "engine/core/logger.h"

#include <atomic>
#include <cstdio>
#include <map>

#include "engine/core/errors.h"

namespace zelvo {
namespace {

struct Sinks {
    std::mutex mutex;
    // Ordered by id, and ids only grow, so sinks run in the order they were added.
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    std::atomic<bool> console{true};
};

Sinks& sinks() {
    static Sinks* s = new Sinks;  // never destroyed: logging may happen during static destruction
    return *s;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "D";
        case LogLevel::Info: return "I";
        case LogLevel::Warning: return "W";
        case LogLevel::Error: return "E";
    }
    return "?";
}

}  // namespace

std::string Log::format(const LogRecord& r) {
    std::string text = std::string("[") + levelName(r.level) + "] [" + r.tag + "] " + r.message;
    if (r.error) text += " " + *r.error;
    if (r.stack) text += "\n📍 Stack trace: " + *r.stack;
    return text;
}

void Log::write(LogRecord record) {
    auto& s = sinks();
    if (s.console.load()) {
        const std::string text = format(record) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    // The sinks are copied under the lock and called after it is released, so a sink may itself
    // log or add and remove sinks without deadlocking on this mutex.
    std::vector<Sink> targets;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, sink] : s.sinks) targets.push_back(sink);
    }
    for (auto& sink : targets) sink(record);
}

void Log::failure(const std::string& tag, const std::string& message, const std::exception_ptr& error,
                  const std::string& stack) {
    // A null error is logged as "null", since describe() accepts an empty pointer.
    LogRecord r{tag, LogLevel::Error, message, describe(error).textForm, {}};
    if (!stack.empty()) r.stack = stack;
    write(std::move(r));
}

int Log::addSink(Sink sink) {
    auto& s = sinks();
    std::lock_guard lock(s.mutex);
    const int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Log::removeSink(int id) {
    auto& s = sinks();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(id);
}

void Log::setConsoleEnabled(bool enabled) { sinks().console = enabled; }

LogCapture::LogCapture() {
    // The sink holds this object's address, so the object must not be copied or moved and must
    // deregister when it dies.
    id_ = Log::addSink([this](const LogRecord& r) {
        std::lock_guard lock(mutex_);
        records_.push_back(r);
    });
}

LogCapture::~LogCapture() { Log::removeSink(id_); }

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    // Works on the copy from records(), so the lock is not held while the lines are built.
    for (const auto& r : records()) {
        // Tag and level are left out, so contains() cannot match them.
        std::string line = r.message;
        if (r.error) line += " " + *r.error;
        if (r.stack) line += "\n📍 Stack trace: " + *r.stack;
        out.push_back(line);
    }
    return out;
}

bool LogCapture::contains(const std::string& fragment) const {
    for (const auto& l : lines())
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace zelvo
