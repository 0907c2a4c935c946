// The backend's side of the debug report: GetDiagnosticProbeManifest answers the manifest set here
// (by default an accepted one without targets), and UploadDiagnosticReport keeps every report it is
// sent and answers with a diagnostic id. Both answer UNAUTHENTICATED without `accessToken` (when one
// is given). Handlers run on gRPC's threads; everything here is guarded.
//
//   FakeDiagnostics diagnostics(backend);
//   diagnostics.setManifest(manifestWithTargets);
//   ... upload ...
//   diagnostics.uploads().at(0).report_json()
#pragma once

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

    // An accepted manifest: schema "zelvo-diagnostic-probe-manifest/v1", no targets, 1 MiB, 72 hours.
    static usermanager::GetDiagnosticProbeManifestResponse acceptedManifest();

private:
    struct State {
        mutable std::mutex mutex;
        usermanager::GetDiagnosticProbeManifestResponse manifest;
        usermanager::UploadDiagnosticReportResponse uploadAnswer;
        std::vector<usermanager::UploadDiagnosticReportRequest> uploads;
    };
    std::shared_ptr<State> state_;
};

}  // namespace zelvo::testing
