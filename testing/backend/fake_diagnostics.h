// The backend's side of the debug report and the bug report: GetDiagnosticProbeManifest answers the
// manifest set here (by default an accepted one without targets), UploadDiagnosticReport keeps every
// report it is sent and answers with a diagnostic id, and CreateBugReport keeps every bug report and
// answers with a ticket. All three answer UNAUTHENTICATED without `accessToken` (when one is given).
// Handlers run on gRPC's threads; everything here is guarded.
//
// With a folder given (keepReportsIn), each report received is also written to a file of its own
// there (owner read and write only): the request's fields as JSON, with the report itself as the JSON
// it is. The folder is made (owner only) when missing.
//
//   FakeDiagnostics diagnostics(backend);
//   diagnostics.setManifest(manifestWithTargets);
//   ... upload ...
//   diagnostics.uploads().at(0).report_json()
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/api/schema/usermanager_support.pb.h"

namespace zelvo::testing {

class FakeBackend;

class FakeDiagnostics {
public:
    explicit FakeDiagnostics(FakeBackend& backend, std::string accessToken = {});

    void setManifest(usermanager::GetDiagnosticProbeManifestResponse manifest);
    // The answer to the next uploads (the report is kept whatever the answer says).
    void setUploadAnswer(usermanager::UploadDiagnosticReportResponse answer);

    std::vector<usermanager::UploadDiagnosticReportRequest> uploads() const;
    std::vector<usermanager::CreateBugReportRequest> bugReports() const;

    // Writes every report received from now on to a file in `folder` and hands its path to `onSaved`.
    // A report that cannot be written is still kept and answered; `onSaved` then gets the reason,
    // starting with "could not save".
    void keepReportsIn(std::string folder, std::function<void(const std::string& line)> onSaved);

    // An accepted manifest: schema "zelvo-diagnostic-probe-manifest/v1", no targets, 1 MiB, 72 hours.
    static usermanager::GetDiagnosticProbeManifestResponse acceptedManifest();

private:
    struct State {
        mutable std::mutex mutex;
        usermanager::GetDiagnosticProbeManifestResponse manifest;
        usermanager::UploadDiagnosticReportResponse uploadAnswer;
        std::vector<usermanager::UploadDiagnosticReportRequest> uploads;
        std::vector<usermanager::CreateBugReportRequest> bugReports;
        std::string folder;
        std::function<void(const std::string&)> onSaved;
        int saved = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace zelvo::testing
