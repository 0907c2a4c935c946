// Bug reports: what the user wrote, with the redacted debug report, sent as CreateBugReport.
//
// submit(): the title and the description trimmed, each run of white space (line breaks too) made one
// space, neither may be empty; the category trimmed, "bug" when empty, else lower-cased with spaces
// made "_"; the debug report without a manifest, with {"category", "submittedFrom": "settings"} added
// as its last member "bugReport" (not redacted: it is ours); a report in which the sensitive-data
// test still finds anything is not sent. The user's own title and description are sent as written.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/support/bug_report/bug_report_diagnostics.h"
#include "app/support/diagnostics_version.h"
#include "engine/core/errors.h"

namespace zelvo {

class ApiClient;

struct BugReportResult {
    std::string bugTicketId;
    std::string ticketKey;
};

// "BugReportSubmissionException(<code>): <message>", or "BugReportSubmissionException: <message>"
// without a code.
class BugReportSubmissionError : public Error {
public:
    BugReportSubmissionError(std::string message, std::optional<std::string> code = std::nullopt)
        : Error(std::move(message)), code_(std::move(code)) {}
    std::string typeName() const override { return "BugReportSubmissionException"; }
    std::string textForm() const override;
    const std::optional<std::string>& code() const { return code_; }

private:
    std::optional<std::string> code_;
};

// The two halves of the diagnostics' version text for a bug report.
inline constexpr const char* kBugReportVersionText = kDiagnosticsVersionText;
// Before the first "+" ("0.1.0"); the whole text when there is none or it comes first.
std::string bugReportVersionName(const std::string& versionText = kBugReportVersionText);
// After the first "+" ("1"); empty when there is none or it comes last.
std::string bugReportBuildNumber(const std::string& versionText = kBugReportVersionText);

// `text` trimmed, each run of white space one space; BugReportSubmissionError
// "<fieldName> is required" (no code) when that is empty.
std::string requireReportField(const std::string& text, const std::string& fieldName);
std::string normalizeBugReportCategory(const std::string& category);

class BugReportService {
public:
    static constexpr const char* kSensitiveCode = "diagnostics.payload_sensitive_data";

    BugReportService(ApiClient& api, std::shared_ptr<BugReportDiagnostics> diagnostics);

    // The backend's ticket, or BugReportSubmissionError, or the call's own failure.
    QCoro::Task<BugReportResult> submit(std::string title, std::string description, std::string category);

private:
    ApiClient& api_;
    std::shared_ptr<BugReportDiagnostics> diagnostics_;
};

}  // namespace zelvo
