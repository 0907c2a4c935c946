/*
 * Turns the user's words and the diagnostics report into one backend call. The texts are checked
 * before the report is asked for, so a missing title or description ends submit() without that
 * work. The report is then marked, dumped once and tested, and the tested text is the one sent.
 */
#include "app/support/bug_report/bug_report_service.h"

#include <algorithm>

#include <QString>

#include "app/api/facades/repositories.h"
#include "app/api/session/api_client.h"
#include "engine/async/run_on_worker.h"
#include "engine/core/text.h"

namespace zelvo {
std::string BugReportSubmissionError::textForm() const {
    // An empty code counts as none, so the text never shows empty parentheses.
    if (code_ && !code_->empty()) return "BugReportSubmissionException(" + *code_ + "): " + message();
    return "BugReportSubmissionException: " + message();
}

// Only the first plus splits: "1.2+3+4" gives "1.2" here and "3+4" as the build number.
std::string bugReportVersionName(const std::string& versionText) {
    const auto plus = versionText.find('+');
    if (plus == std::string::npos || plus == 0) return versionText;
    return versionText.substr(0, plus);
}

std::string bugReportBuildNumber(const std::string& versionText) {
    const auto plus = versionText.find('+');
    // Without the npos test, npos + 1 would wrap to 0 and substr would return the whole text as
    // the build number.
    if (plus == std::string::npos || plus + 1 == versionText.size()) return {};
    return versionText.substr(plus + 1);
}

std::string requireReportField(const std::string& text, const std::string& fieldName) {
    // Unicode white space too (no-break spaces, line and paragraph separators), inside and around.
    const std::string out = QString::fromStdString(text).simplified().toStdString();
    if (out.empty()) throw BugReportSubmissionError(fieldName + " is required");
    return out;
}

// Trimmed before the replacement, or outer spaces would become underscores: " App Crash " gives
// "app_crash". Inner spaces are replaced one by one, so two of them give "__".
std::string normalizeBugReportCategory(const std::string& category) {
    std::string value = trimmed(category);
    if (value.empty()) return "bug";
    value = toLowerAscii(value);
    std::replace(value.begin(), value.end(), ' ', '_');
    return value;
}

BugReportService::BugReportService(ApiClient& api, std::shared_ptr<BugReportDiagnostics> diagnostics)
    : api_(api), diagnostics_(std::move(diagnostics)) {
    if (!diagnostics_) throw StateError("bug reports need the diagnostics");
}

QCoro::Task<BugReportResult> BugReportService::submit(std::string title, std::string description, std::string category) {
    const std::string cleanTitle = requireReportField(title, "title");
    const std::string cleanDescription = requireReportField(description, "description");
    const std::string cleanCategory = normalizeBugReportCategory(category);

    auto building = diagnostics_->reportWithoutManifest();
    nlohmann::ordered_json report = co_await std::move(building);
    nlohmann::ordered_json marker = nlohmann::ordered_json::object();
    marker["category"] = cleanCategory;
    marker["submittedFrom"] = "settings";
    // Assigning to a key that an ordered_json already holds keeps its old place; the erase is what
    // puts the member last.
    report.erase("bugReport");
    report["bugReport"] = std::move(marker);
    const std::string reportText = report.dump();
    // On a pool thread: the report holds texts from outside.
    auto checking = runOnWorker<bool>([diagnostics = diagnostics_, reportText] { return diagnostics->containsSensitiveData(reportText); });
    // The job holds its own shared pointer and copy of the text, so it does not depend on this
    // coroutine's frame.
    const bool sensitive = co_await std::move(checking);
    if (sensitive)
        throw BugReportSubmissionError("Bug report diagnostics still contain sensitive data after redaction", kSensitiveCode);

    auto sending = api_.createBugReport(makeCreateBugReportRequest(bugReportVersionName(), bugReportBuildNumber(),
                                                                   cleanCategory, cleanDescription, reportText, "macOS",
                                                                   cleanTitle));
    const usermanager::CreateBugReportResponse answer = co_await std::move(sending);
    if (answer.success()) co_return BugReportResult{answer.bug_ticket_id(), answer.ticket_key()};
    // An unset protobuf string reads as empty, hence the fallback message and the missing code.
    throw BugReportSubmissionError(answer.message().empty() ? std::string("Bug report submission failed") : answer.message(),
                                   answer.error_code().empty() ? std::nullopt : std::optional(answer.error_code()));
}

}  // namespace zelvo
