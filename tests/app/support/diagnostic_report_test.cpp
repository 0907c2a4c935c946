// The debug report end to end: built against a manifest the fake backend serves (its targets are
// servers on 127.0.0.1), compared with a golden file member by member; the report without a manifest;
// and the upload with its progress, refusals and cancellation, and the secrets it never carries.
#include <gtest/gtest.h>

#include "app/routing/routing_settings.h"
#include "app/support/bug_report/bug_report_service.h"
#include "app/support/bug_report/probe_service_diagnostics.h"
#include "app/support/debug_report_redactor.h"
#include "app/support/diagnostic_errors.h"
#include "app/support/last_diagnostic_server_setting.h"
#include "engine/core/logger.h"
#include "testing/fake_https_server.h"
#include "tests/app/support/diagnostics_fixture.h"

namespace zelvo {
namespace {

using Json = nlohmann::ordered_json;
using testing::runTask;

// What changes from run to run (times measured, ports, what "localhost" resolves to) set to fixed values.
void normalise(Json& value) {
    if (value.is_array()) {
        for (auto& element : value) normalise(element);
        return;
    }
    if (!value.is_object()) return;
    for (auto& [key, member] : value.items()) {
        if (key == "durationMs" || key == "port" || key == "addressesReturned")
            member = 0;
        else if (key == "addressFamilies")
            member = Json::array({"ipv4"});
        else
            normalise(member);
    }
}

class DiagnosticReportTest : public testing::DiagnosticsFixture {
protected:
    void SetUp() override {
        DiagnosticsFixture::SetUp();
        installMacosTools();
        https.on("HEAD", "/health", testing::FakeHttpResponse{204, {}, {}});
        https.on("GET", "/", testing::FakeHttpResponse{200, {}, "198.51.100.23"});
        network.egressPort = https.port();
        servers = {ServerMap::parse(R"({"id":"de-1","name":"Frankfurt","code":"DE","diagnosticCapable":true,
                                        "config":{"address":"127.0.0.1","port":)" + std::to_string(https.port()) + "}}")};
        runTask(settings->save(RoutingSettings::bypassCountries, std::vector<std::string>{"ru", "by"}));
        runTask(settings->save(RoutingSettings::bypassDomains, std::vector<std::string>{"bank.example", "gov.example"}));
        runTask(settings->save(RoutingSettings::appBypassMode, std::string("bypassSelected")));
        runTask(settings->save(RoutingSettings::excludedApps, std::vector<std::string>{"com.example.bank"}));
        // On, unlike the default: the report must carry the stored value.
        runTask(settings->setKillSwitch(true));

        state.auth = [] {
            return AuthDiagnostics{"authorized", true, true, 1767225600,
                                   "Timed out talking to 198.51.100.7 (token=abc123)"};
        };
        state.payment = [] { return PaymentDiagnostics{true, "awaitingPayment", std::nullopt}; };
        ClientVersionPolicyState::Policy policy;
        policy.set_success(true);
        policy.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE);
        policy.set_severity(usermanager::CLIENT_VERSION_POLICY_SEVERITY_WARNING);
        policy.set_reason_code("newer_build");
        policy.set_latest_version("1.2.0");
        policy.set_latest_build_number(12);
        policy.set_min_supported_version("1.0.0");
        policy.set_min_supported_build_number(10);
        policy.set_min_supported_protocol_version(3);
        policy.add_features_disabled("promo_code_v1");
        policy.set_update_url(" https://zelvo.example/update ");
        const auto policyState = ClientVersionPolicyState::checked(ClientVersionPolicyMode::softUpdate, policy, *clock);
        state.versionPolicy = [policyState] { return policyState; };
        state.xray = [] { return XrayDiagnostics{false, std::string("Germany")}; };
        state.autoRenew = [] { return std::optional<bool>(true); };
        state.locale = [] { return std::string("en_US"); };
        clock->advance(std::chrono::seconds(90));
    }

    DiagnosticManifest manifest() {
        DiagnosticManifest m = testing::FakeDiagnostics::acceptedManifest();
        auto* grpc = m.add_targets();
        grpc->set_id("user-manager");
        grpc->set_kind("grpc_api");
        grpc->set_name("User manager");
        grpc->set_protocol("grpc");
        grpc->set_host("127.0.0.1");
        grpc->set_port(static_cast<std::uint32_t>(backend.port()));
        grpc->set_timeout_ms(2000);
        grpc->set_diagnostic_capable(true);
        (*grpc->mutable_metadata())["region"] = "eu-central";
        (*grpc->mutable_metadata())["cluster"] = "c7";
        auto* health = m.add_targets();
        health->set_id("health");
        health->set_kind("https_api");
        health->set_url(https.url("/health?probe=1").toString().toStdString());
        health->set_diagnostic_capable(true);
        auto* vpnOnly = m.add_targets();
        vpnOnly->set_id("vpn-health");
        vpnOnly->set_kind("https_api");
        vpnOnly->set_url(https.url("/health").toString().toStdString());
        vpnOnly->set_requires_vpn(true);
        vpnOnly->set_diagnostic_capable(true);
        auto* off = m.add_targets();
        off->set_id("disabled");
        off->set_kind("tcp");
        off->set_host("10.0.0.1");
        off->set_port(1);
        return m;
    }

    testing::FakeHttpsServer https;
};

TEST_F(DiagnosticReportTest, ReportAgainstTheManifestMatchesTheGoldenFile) {
    auto service = makeService();
    Json report = runTask(service->buildReport(manifest(), {}), std::chrono::seconds(60));
    normalise(report);
    const std::string golden = Json::parse(testing::supportTestData("debug_report_golden.json")).dump(2);
    EXPECT_EQ(report.dump(2), golden);
}

TEST_F(DiagnosticReportTest, ReportWithoutManifestRunsNoProbe) {
    auto service = makeService();
    const Json report = runTask(service->buildReport());
    EXPECT_TRUE(report["probeManifest"].is_null());
    EXPECT_TRUE(report["probeMatrix"].is_null());
    EXPECT_EQ(report["macOSNetwork"]["dns"]["nameserverCount"], 3);
    EXPECT_EQ(serverListLoads, 0);
    EXPECT_EQ(https.requestCount(), 0u);
    // Members in their order, the null ones written out.
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "createdAt", "app", "auth", "payment", "clientVersionPolicy",
                                              "settings", "xray", "logs", "probeManifest", "probeMatrix", "macOSNetwork"}));
}

// A bug report embeds this service's report: no manifest asked for, no probe run, the real
// redactor's test deciding, and "bugReport" added as the last member.
TEST_F(DiagnosticReportTest, ABugReportCarriesTheReportWithoutProbes) {
    auto service = makeService();
    BugReportService bugs(*api, bugReportDiagnosticsOf(*service));
    usermanager::CreateBugReportResponse created;
    created.set_success(true);
    created.set_bug_ticket_id("7");
    created.set_ticket_key("BUG-7");
    backend.enqueue<usermanager::CreateBugReportResponse>(testing::kUserManager, "CreateBugReport", created);

    const BugReportResult result = runTask(bugs.submit("Drops", "It drops.", ""));
    EXPECT_EQ(result.ticketKey, "BUG-7");
    EXPECT_TRUE(backend.callsTo(testing::kUserManager, "GetDiagnosticProbeManifest").empty());
    EXPECT_EQ(https.requestCount(), 0u);

    const auto calls = backend.callsTo(testing::kUserManager, "CreateBugReport");
    ASSERT_EQ(calls.size(), 1u);
    const auto request = calls[0].requestAs<usermanager::CreateBugReportRequest>();
    EXPECT_EQ(request.app_version(), "0.1.0");
    EXPECT_EQ(request.build_number(), "1");
    const Json report = Json::parse(request.diagnostics_json());
    EXPECT_TRUE(report["probeManifest"].is_null());
    EXPECT_TRUE(report["probeMatrix"].is_null());
    EXPECT_EQ(report["app"]["version"], "0.1.0+1");
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), "bugReport");
    EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(request.diagnostics_json()));
}

TEST_F(DiagnosticReportTest, WithTheTunnelUpOnlyTheVpnContextProbes) {
    tunnelActive = true;
    auto service = makeService();
    const ProbeMatrix matrix = runTask(service->runProbeMatrix(manifest(), {}), std::chrono::seconds(60));
    ASSERT_EQ(matrix.contexts.size(), 3u);
    EXPECT_EQ(matrix.contexts[0].toJson().dump(),
              R"({"context":"directBaseline","status":"skipped","probes":[{"probe":"context_capability","status":"skipped",)"
              R"("reason":"Active VPN is running; diagnostics cannot force a direct path without mutating routes or proxy settings."}]})");
    EXPECT_EQ(matrix.contexts[1].aggregateStatus(), "mixed");  // the bypass probe is skipped
    std::vector<std::string> vpnHttp;
    for (const auto& p : matrix.contexts[1].probes)
        if (p.probe == "http_status") vpnHttp.push_back(*p.targetId + ":" + probeStatusName(p.status));
    EXPECT_EQ(vpnHttp, (std::vector<std::string>{"health:passed", "vpn-health:passed"}));
    EXPECT_EQ(matrix.contexts[2].aggregateStatus(), "unsupported");
}

TEST_F(DiagnosticReportTest, UploadReportsEveryStepAndSendsTheRedactedReport) {
    diagnostics.setManifest(manifest());
    auto service = makeService();
    std::vector<double> progress;
    runTask(service->uploadReport({{}, [&progress](double p) { progress.push_back(p); }}), std::chrono::seconds(60));
    EXPECT_EQ(progress, (std::vector<double>{0.12, 0.24, 0.42, 0.58, 0.92, 1.0}));

    const auto uploads = diagnostics.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const auto& request = uploads[0];
    EXPECT_EQ(request.content_encoding(), "identity");
    EXPECT_EQ(request.schema(), "zelvo-debug-report/v1");
    EXPECT_EQ(request.app_version(), "0.1.0+1");
    EXPECT_EQ(request.platform(), "macOS");
    EXPECT_EQ(request.metadata().size(), 3u);
    EXPECT_EQ(request.metadata().at("source"), "qt");
    EXPECT_EQ(request.metadata().at("platform"), "macOS");
    EXPECT_EQ(request.metadata().at("build_mode"), "release");
    // Compact JSON, in the report's member order, with the probe matrix.
    EXPECT_EQ(request.report_json().rfind(R"({"schema":"zelvo-debug-report/v1","createdAt":")", 0), 0u);
    const Json sent = Json::parse(request.report_json());
    EXPECT_EQ(sent["probeMatrix"]["serverSelection"]["source"], "backend_recommended");
    EXPECT_EQ(sent["auth"]["networkError"], "Timed out talking to <redacted-ip> (<redacted-secret>");
    EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(request.report_json()));
    // Both calls carried the session.
    for (const char* call : {"GetDiagnosticProbeManifest", "UploadDiagnosticReport"}) {
        const auto calls = backend.callsTo(testing::kUserManager, call);
        ASSERT_EQ(calls.size(), 1u) << call;
        EXPECT_EQ(calls[0].header("authorization"), std::string("Bearer ") + testing::kDiagnosticsAccessToken);
    }
}

TEST_F(DiagnosticReportTest, RefusalsAndCancellation) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool()> isCancelled;
        std::string failure;  // the text form, or the type name for a cancellation
        std::vector<double> progress;
        std::size_t uploads;
        bool probed;
    };
    usermanager::GetDiagnosticProbeManifestResponse refusedManifest;
    refusedManifest.set_success(false);
    refusedManifest.set_message("diagnostics are paused");
    refusedManifest.set_error_code("diagnostics.paused");
    usermanager::UploadDiagnosticReportResponse refusedUpload;
    refusedUpload.set_success(false);
    std::size_t uploadsBefore = 0;
    const std::vector<Case> cases = {
        {"manifest refused", [&] { diagnostics.setManifest(refusedManifest); }, {},
         "DebugReportUploadException(diagnostics.paused): diagnostics are paused", {0.12, 0.24}, 0, false},
        // The call's own failure passes through unchanged.
        {"manifest call fails",
         [this] { backend.enqueueError(testing::kUserManager, "GetDiagnosticProbeManifest", grpc::StatusCode::UNAVAILABLE, "down"); },
         {}, "gRPC Error (code: 14, codeName: UNAVAILABLE, message: down)", {0.12}, 0, false},
        {"upload refused without a message", [&] { diagnostics.setUploadAnswer(refusedUpload); }, {},
         "DebugReportUploadException: Diagnostic report upload failed", {0.12, 0.24, 0.42, 0.58, 0.92}, 1, true},
        // The backend has the report, but the cancellation is seen at the check after the upload.
        {"cancelled during the upload", [] {}, [&] { return diagnostics.uploads().size() > uploadsBefore; },
         "DiagnosticsCancelledException", {0.12, 0.24, 0.42, 0.58, 0.92}, 1, true},
        {"cancelled before anything", [] {}, [] { return true; }, "DiagnosticsCancelledException", {0.12}, 0, false},
        // A text that is harmless until JSON escapes its control character ("\u0001@…" reads as an
        // address in the encoded text): the final check refuses it and nothing is sent.
        {"still sensitive when encoded",
         [this] { state.locale = [] { return std::string("user\x01@mail.example"); }; }, {},
         "DebugReportUploadException(diagnostics.payload_sensitive_data): Diagnostic report still contains forbidden "
         "sensitive data after redaction",
         {0.12, 0.24, 0.42}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        diagnostics.setManifest(testing::FakeDiagnostics::acceptedManifest());
        usermanager::UploadDiagnosticReportResponse accepted;
        accepted.set_success(true);
        diagnostics.setUploadAnswer(accepted);
        c.arrange();
        uploadsBefore = diagnostics.uploads().size();
        const std::size_t requestsBefore = https.requestCount();
        auto service = makeService();
        std::vector<double> progress;
        auto outcome = runTask(settle(service->uploadReport({c.isCancelled, [&progress](double p) { progress.push_back(p); }})),
                               std::chrono::seconds(60));
        ASSERT_FALSE(outcome.ok());
        const auto error = describe(outcome.error());
        EXPECT_EQ(error.typeName == "DiagnosticsCancelledException" ? error.typeName : error.textForm, c.failure);
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(diagnostics.uploads().size() - uploadsBefore, c.uploads);
        EXPECT_EQ(https.requestCount() > requestsBefore, c.probed);  // the egress probe reached the echo service
        state.locale = [] { return std::string("en_US"); };
    }
}

TEST_F(DiagnosticReportTest, ASensitiveMemberNameBlocksTheRequest) {
    auto service = makeService();
    Json report = Json::object();
    report["schema"] = "zelvo-debug-report/v1";
    report["session=abc123"] = "value";  // blanked as a value, but the name itself is a credential
    try {
        service->buildUploadRequest(report);
        FAIL() << "the request was built";
    } catch (const DebugReportUploadException& e) {
        EXPECT_EQ(e.code(), std::optional<std::string>("diagnostics.payload_sensitive_data"));
    }
    // A clean document goes through, redacted once more.
    const auto request = service->buildUploadRequest(Json{{"schema", "zelvo-debug-report/v1"}, {"note", "peer 10.1.2.3"}});
    EXPECT_EQ(request.report_json(), R"({"schema":"zelvo-debug-report/v1","note":"peer <redacted-ip>"})");
}

TEST_F(DiagnosticReportTest, PlantedSecretsNeverReachTheUploadedReport) {
    const std::vector<std::string> secrets = {
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEifQ.c2lnbmF0dXJlLXZhbHVl",  // an access token
        "hunter2-zelvo",                                                      // a password
        "legal winner thank year wave sausage worth useful legal winner thank yellow",  // a recovery phrase
        "vless://7f1c2d3e@edge.zelvo.example:443?security=reality&sni=cdn.example#DE",
        "alice.secret@mail.example",
    };
    // In the stored choices, in the app's state texts, and in the log.
    runTask(settings->save(RoutingSettings::bypassCountries,
                           std::vector<std::string>{"de", "login_password=" + secrets[1], secrets[2], secrets[3], secrets[4]}));
    runTask(settings->save(RoutingSettings::bypassDomains, std::vector<std::string>{secrets[3], secrets[4]}));
    state.auth = [&] { return AuthDiagnostics{"authorized", true, true, std::nullopt, "Authorization: Bearer " + secrets[0]}; };
    state.payment = [&] { return PaymentDiagnostics{true, "error", "password: " + secrets[1] + " for " + secrets[4]}; };
    state.xray = [&] { return XrayDiagnostics{true, secrets[3]}; };
    for (const auto& secret : secrets) Log::info("Test", "planted " + secret);

    diagnostics.setManifest(manifest());
    auto service = makeService();
    runTask(service->uploadReport(), std::chrono::seconds(60));
    const auto uploads = diagnostics.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const std::string sent = uploads[0].report_json();
    for (const std::string fragment : {"eyJhbGciOiJIUzI1NiJ9", "hunter2", "sausage", "vless", "7f1c2d3e", "alice", "mail.example"})
        EXPECT_EQ(sent.find(fragment), std::string::npos) << fragment << " in " << sent;
    EXPECT_NE(sent.find(R"("bypassCountries":[")"), std::string::npos);
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

TEST(DiagnosticReportSectionsTest, VersionPolicyWithoutAnswerAndOptionalTexts) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1750000000));
    EXPECT_EQ(DiagnosticProbeService::versionPolicySummary(ClientVersionPolicyState{}, now).dump(),
              R"({"mode":"unknown","decision":"","severity":"","reasonCode":null,"latestVersion":"","latestBuildNumber":0,)"
              R"("minSupportedVersion":"","minSupportedBuildNumber":0,"minSupportedProtocolVersion":0,)"
              R"("featuresDisabledCount":0,"hasUpdateUrl":false,"hasSupportUrl":false,"cacheAgeSeconds":null})");
    // A fetch time after now (the wall clock was set back) gives an age of 0, not a negative one.
    VirtualClock later(now + std::chrono::hours(1));
    const auto checked = ClientVersionPolicyState::checked(ClientVersionPolicyMode::supported, {}, later);
    EXPECT_EQ(DiagnosticProbeService::versionPolicySummary(checked, now)["cacheAgeSeconds"], 0);
    // Far apart (a wall clock set centuries ahead): the age is counted in seconds, it does not wrap.
    const auto farAhead = std::chrono::system_clock::time_point(std::chrono::seconds(9000000000));
    VirtualClock longAgo(std::chrono::system_clock::time_point(-std::chrono::seconds(6000000000)));
    const auto old = ClientVersionPolicyState::checked(ClientVersionPolicyMode::supported, {}, longAgo);
    EXPECT_EQ(DiagnosticProbeService::versionPolicySummary(old, farAhead)["cacheAgeSeconds"], 2147483648LL);

    EXPECT_TRUE(DiagnosticProbeService::redactOptionalText(std::nullopt).is_null());
    EXPECT_TRUE(DiagnosticProbeService::redactOptionalText(" \n").is_null());
    EXPECT_EQ(DiagnosticProbeService::redactOptionalText(" card declined for a@b.cc "), " card declined for <redacted-email> ");
}

}  // namespace
}  // namespace zelvo
