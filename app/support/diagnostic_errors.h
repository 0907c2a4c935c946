// The failures of a diagnostics run: a refused manifest, upload or final sensitive-data check, and the
// caller's request to stop.
#pragma once

#include <optional>
#include <string>

#include "engine/core/errors.h"

namespace zelvo {

// "DebugReportUploadException(<code>): <message>", or "DebugReportUploadException: <message>" when
// there is no code (or an empty one).
class DebugReportUploadException : public Error {
public:
    explicit DebugReportUploadException(std::string message, std::optional<std::string> code = std::nullopt)
        : Error(std::move(message)), code_(std::move(code)) {}
    std::string typeName() const override { return "DebugReportUploadException"; }
    std::string textForm() const override {
        if (code_ && !code_->empty()) return "DebugReportUploadException(" + *code_ + "): " + message();
        return "DebugReportUploadException: " + message();
    }
    const std::optional<std::string>& code() const { return code_; }

private:
    std::optional<std::string> code_;
};

// The caller asked to stop; seen at the next check between steps.
class DiagnosticsCancelledException : public Error {
public:
    DiagnosticsCancelledException() : Error("Diagnostics cancelled") {}
    std::string typeName() const override { return "DiagnosticsCancelledException"; }
    std::string textForm() const override { return "DiagnosticsCancelledException"; }
};

}  // namespace zelvo
