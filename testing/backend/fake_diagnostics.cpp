/*
 * Answers the diagnostic calls of the fake backend and keeps what they send, in memory and, if a
 * folder is set, as JSON files. The handlers and the public methods work on one shared state under
 * its mutex, so a test can change answers or read reports while calls come in. A report passes the
 * token check, is stored in memory, is then turned into JSON and written to disk, and is answered
 * last. A failed write therefore changes neither the stored report nor the reply.
 */
#include "testing/backend/fake_diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "testing/backend/fake_backend.h"

namespace zelvo::testing {
namespace {

// An empty token turns the check off. Otherwise the header must match exactly: for the token "abc"
// only "Bearer abc" passes.
bool allowed(const FakeGrpcCall& call, const std::string& accessToken) {
    return accessToken.empty() || call.header("authorization") == "Bearer " + accessToken;
}

// A report's text as JSON when it is JSON, else as the text it is.
nlohmann::ordered_json embedded(const std::string& text) {
    // The last argument makes bad input come back as a discarded value instead of an exception. So
    // {"a":1} becomes an object, while an empty or malformed text is kept as a JSON string.
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return text;
    return parsed;
}

// The ordered JSON type writes the fields in the order they are set here, which keeps the files
// easy to compare.
nlohmann::ordered_json fileForm(const usermanager::UploadDiagnosticReportRequest& request) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["schema"] = request.schema();
    out["appVersion"] = request.app_version();
    out["platform"] = request.platform();
    out["contentEncoding"] = request.content_encoding();
    nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
    for (const auto& [key, value] : request.metadata()) metadata[key] = value;
    out["metadata"] = std::move(metadata);
    // Compressed or otherwise encoded content need not be valid UTF-8, which dump() would reject
    // with an exception, so only its size is written: 2048 bytes give "2048 encoded bytes".
    const bool plain = request.content_encoding().empty() || request.content_encoding() == "identity";
    out["report"] = plain ? embedded(request.report_json())
                          : nlohmann::ordered_json(std::to_string(request.report_json().size()) + " encoded bytes");
    return out;
}

nlohmann::ordered_json fileForm(const usermanager::CreateBugReportRequest& request) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["title"] = request.title();
    out["description"] = request.description();
    out["category"] = request.category();
    out["platform"] = request.platform();
    out["appVersion"] = request.app_version();
    out["buildNumber"] = request.build_number();
    out["locale"] = request.locale();
    out["diagnostics"] = embedded(request.diagnostics_json());
    return out;
}

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes `text` to a new file "<kind>-<UTC time>-<n>.json" in `folder` (made, owner only, when
// missing), owner read and write only, through a temporary name so that no half-written report is
// ever seen under its own name. The path, or "could not save ..." with the reason.
std::string saveReport(const std::string& folder, const char* kind, int number, const std::string& text) {
    // A folder that already exists is fine. Only the last part of the path is created, so a
    // missing parent ends here with the reason.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "could not save the " + std::string(kind) + ": " + errnoText(folder);
    char stamp[32];
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    // The kind "debug report" and the number 3 give "debug-report-<time>-3"; the loop below
    // replaces the spaces.
    std::string name = std::string(kind) + "-" + stamp + "-" + std::to_string(number);
    for (char& c : name)
        if (c == ' ') c = '-';
    const std::string base = folder + "/" + name;
    const std::string part = base + ".part";
    // O_EXCL makes an existing name an error rather than overwriting it, and the mode applies from
    // creation, so the report is at no moment readable by other users.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return "could not save the " + std::string(kind) + ": " + errnoText(part);
    std::size_t done = 0;
    // A write may take only part of the data: if 4096 of 10000 bytes go out, the next round starts
    // at 4096 with 5904 left. An interrupted write is tried again, and a result of zero counts as
    // a failure so the loop cannot spin.
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // Taken before close and unlink, either of which could overwrite errno.
            const std::string reason = errnoText(part);
            ::close(fd);
            ::unlink(part.c_str());
            return "could not save the " + std::string(kind) + ": " + reason;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The content is flushed before the final name appears, so a report seen under that name is
    // complete.
    const bool synced = ::fsync(fd) == 0;
    std::string reason = synced ? std::string() : errnoText(part);
    // The file is closed in either case, but a close error is reported only if the flush
    // succeeded, so the first reason is the one returned.
    if (::close(fd) != 0 && synced) reason = errnoText(part);
    if (!reason.empty()) {
        ::unlink(part.c_str());
        return "could not save the " + std::string(kind) + ": " + reason;
    }
    // The number is new to this run, but an earlier run may have used the name in the same second:
    // link() never replaces a file.
    std::string target = base + ".json";
    // Tries the plain name, then "-2" up to "-100", which makes 100 names before it gives up. An
    // error other than a taken name ends the loop at once.
    for (int again = 2; ::link(part.c_str(), target.c_str()) != 0; ++again) {
        if (errno != EEXIST || again > 100) {
            const std::string reason = errnoText(target);
            ::unlink(part.c_str());
            return "could not save the " + std::string(kind) + ": " + reason;
        }
        target = base + "-" + std::to_string(again) + ".json";
    }
    ::unlink(part.c_str());
    // The file had two names after the link; removing the temporary one leaves the data under this
    // one.
    return target;
}

}  // namespace

usermanager::GetDiagnosticProbeManifestResponse FakeDiagnostics::acceptedManifest() {
    usermanager::GetDiagnosticProbeManifestResponse manifest;
    manifest.set_success(true);
    manifest.set_manifest_schema("zelvo-diagnostic-probe-manifest/v1");
    manifest.set_report_max_bytes(1024 * 1024);
    manifest.set_report_retention_hours(72);
    manifest.set_recommended_server_strategy("last_successful_then_backend_recommended");
    return manifest;
}

FakeDiagnostics::FakeDiagnostics(FakeBackend& backend, std::string accessToken) : state_(std::make_shared<State>()) {
    using namespace usermanager;
    // No lock is needed yet, since no handler has been registered that could see the state.
    state_->manifest = acceptedManifest();
    state_->uploadAnswer.set_success(true);
    state_->uploadAnswer.set_diagnostic_id("diag-1");
    state_->uploadAnswer.set_retention_hours(72);
    // The handlers hold the state itself and not this object, so they stay valid if the backend
    // outlives it.
    auto state = state_;
    backend.on<GetDiagnosticProbeManifestRequest, GetDiagnosticProbeManifestResponse>(
        kUserManager, "GetDiagnosticProbeManifest",
        [state, accessToken](const auto&, const FakeGrpcCall& call) -> FakeReply<GetDiagnosticProbeManifestResponse> {
            if (!allowed(call, accessToken))
                return FakeReply<GetDiagnosticProbeManifestResponse>::error(grpc::StatusCode::UNAUTHENTICATED,
                                                                            "invalid or expired access token");
            std::lock_guard lock(state->mutex);
            return state->manifest;
        });
    backend.on<UploadDiagnosticReportRequest, UploadDiagnosticReportResponse>(
        kUserManager, "UploadDiagnosticReport",
        [state, accessToken](const UploadDiagnosticReportRequest& request,
                             const FakeGrpcCall& call) -> FakeReply<UploadDiagnosticReportResponse> {
            if (!allowed(call, accessToken))
                return FakeReply<UploadDiagnosticReportResponse>::error(grpc::StatusCode::UNAUTHENTICATED,
                                                                        "invalid or expired access token");
            std::lock_guard lock(state->mutex);
            // Stored before the file is written, so uploads() has the report even when the disk
            // fails.
            state->uploads.push_back(request);
            if (!state->folder.empty()) {
                // Both kinds of report draw on the same counter, so a debug report numbered 1 can
                // be followed by a bug report numbered 2. The write happens under the mutex, and
                // other calls wait for it.
                const std::string path =
                    saveReport(state->folder, "debug report", ++state->saved, fileForm(request).dump(2) + "\n");
                // Tests whether the text starts with "could not", which marks a failure; anything
                // else is a path. The callback runs with the mutex held, so it must not call this
                // object's locking methods, such as uploads(), or it would deadlock.
                if (state->onSaved) state->onSaved(path.rfind("could not", 0) == 0 ? path : "debug report saved to " + path);
            }
            return state->uploadAnswer;
        });
    backend.on<CreateBugReportRequest, CreateBugReportResponse>(
        kUserManager, "CreateBugReport",
        [state, accessToken](const CreateBugReportRequest& request,
                             const FakeGrpcCall& call) -> FakeReply<CreateBugReportResponse> {
            if (!allowed(call, accessToken))
                return FakeReply<CreateBugReportResponse>::error(grpc::StatusCode::UNAUTHENTICATED,
                                                                 "invalid or expired access token");
            std::lock_guard lock(state->mutex);
            state->bugReports.push_back(request);
            if (!state->folder.empty()) {
                const std::string path =
                    saveReport(state->folder, "bug report", ++state->saved, fileForm(request).dump(2) + "\n");
                if (state->onSaved) state->onSaved(path.rfind("could not", 0) == 0 ? path : "bug report saved to " + path);
            }
            CreateBugReportResponse answer;
            answer.set_success(true);
            // Counted after the report was added, so the first ticket is "bug-1" with the key
            // "DEMO-1". This number is separate from the one in the file name, which debug reports
            // also advance.
            const std::string number = std::to_string(state->bugReports.size());
            answer.set_bug_ticket_id("bug-" + number);
            answer.set_ticket_key("DEMO-" + number);
            return answer;
        });
}

// Both values change under one lock, so a handler cannot pair the new folder with the old
// callback. An empty folder stops the writing, and an empty callback is skipped.
void FakeDiagnostics::keepReportsIn(std::string folder, std::function<void(const std::string&)> onSaved) {
    std::lock_guard lock(state_->mutex);
    state_->folder = std::move(folder);
    state_->onSaved = std::move(onSaved);
}

// Returns a copy made under the lock, so the caller can go through it while new reports arrive.
std::vector<usermanager::CreateBugReportRequest> FakeDiagnostics::bugReports() const {
    std::lock_guard lock(state_->mutex);
    return state_->bugReports;
}

void FakeDiagnostics::setManifest(usermanager::GetDiagnosticProbeManifestResponse manifest) {
    std::lock_guard lock(state_->mutex);
    state_->manifest = std::move(manifest);
}

// Stays in force for later uploads until it is set again.
void FakeDiagnostics::setUploadAnswer(usermanager::UploadDiagnosticReportResponse answer) {
    std::lock_guard lock(state_->mutex);
    state_->uploadAnswer = std::move(answer);
}

std::vector<usermanager::UploadDiagnosticReportRequest> FakeDiagnostics::uploads() const {
    std::lock_guard lock(state_->mutex);
    return state_->uploads;
}

}  // namespace zelvo::testing
