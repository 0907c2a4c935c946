#include "testing/backend/fake_diagnostics.h"

#include "testing/backend/fake_backend.h"

namespace zelvo::testing {
namespace {

bool allowed(const FakeGrpcCall& call, const std::string& accessToken) {
    return accessToken.empty() || call.header("authorization") == "Bearer " + accessToken;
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
    state_->manifest = acceptedManifest();
    state_->uploadAnswer.set_success(true);
    state_->uploadAnswer.set_diagnostic_id("diag-1");
    state_->uploadAnswer.set_retention_hours(72);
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
            state->uploads.push_back(request);
            return state->uploadAnswer;
        });
}

void FakeDiagnostics::setManifest(usermanager::GetDiagnosticProbeManifestResponse manifest) {
    std::lock_guard lock(state_->mutex);
    state_->manifest = std::move(manifest);
}

void FakeDiagnostics::setUploadAnswer(usermanager::UploadDiagnosticReportResponse answer) {
    std::lock_guard lock(state_->mutex);
    state_->uploadAnswer = std::move(answer);
}

std::vector<usermanager::UploadDiagnosticReportRequest> FakeDiagnostics::uploads() const {
    std::lock_guard lock(state_->mutex);
    return state_->uploads;
}

}  // namespace zelvo::testing
