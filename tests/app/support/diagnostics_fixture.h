// A diagnostics service over real parts: the API client against the fake backend over TLS (which
// answers the manifest and keeps uploads), a preference file, real processes started from a folder of
// stand-in programs (the tool prefix), real timers, and the app's state as plain values.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/diagnostic_probe_service.h"
#include "app/support/macos_network_snapshot.h"
#include "engine/async/qt_scheduler.h"
#include "engine/async/virtual_clock.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "plugins/qt_process_runner.h"
#include "testing/backend/fake_backend.h"
#include "testing/backend/fake_diagnostics.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {

// Written to the secure store in SetUp and also handed to the fake diagnostics, so that the client
// and the fake backend work with the same token.
inline constexpr const char* kDiagnosticsAccessToken = "diag-access-token";

// The text of a file under tests/app/support/data.
inline std::string supportTestDataAt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing file " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline std::string supportTestData(const std::string& name) {
    return supportTestDataAt(std::string(ZELVO_TESTS_DIR) + "/app/support/data/" + name);
}

// A test first sets the plain members (servers, serverListFailure, state and so on) and installs
// the programs it needs, then calls makeService().
class DiagnosticsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(dir.isValid());
        preferences = std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
        SecureStorage storage(secure, preferences);
        // The tokens and the user id are stored before the client is built, so the client starts
        // as a signed-in user.
        runTask(secure->write(kAccessTokenKey, kDiagnosticsAccessToken));
        runTask(secure->write(kRefreshTokenKey, "diag-refresh-token"));
        runTask(secure->write(kUserIdKey, "user-1"));
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"), backend.endpoint());
        settings = std::make_unique<SettingsStore>(preferences);
        // Only the path is set here. The folder appears with the first installed program, so until
        // then each command looked up under the prefix is missing.
        toolPrefix = dir.filePath("tools").toStdString();
    }
    void TearDown() override { PolicyRejection::clearHook(); }

    // A stand-in for the program at `absolutePath` under the tool prefix: prints `output` and exits
    // with `exitCode` (or runs `script` when given instead).
    void installTool(const std::string& absolutePath, const std::string& output, int exitCode = 0) {
        // The output goes to a file beside the script, "/sbin/route" to "/sbin/route.out" under
        // the prefix, and is printed with cat. Quotes, dollar signs or line breaks in it therefore
        // need no shell escaping. Only the path is quoted, so it must not contain a single quote.
        const std::string outputFile = toolPrefix + absolutePath + ".out";
        std::filesystem::create_directories(std::filesystem::path(outputFile).parent_path());
        std::ofstream(outputFile, std::ios::binary) << output;
        installScript(absolutePath, "cat '" + outputFile + "'\nexit " + std::to_string(exitCode) + "\n");
    }
    void installScript(const std::string& absolutePath, const std::string& body) {
        const std::filesystem::path path = toolPrefix + absolutePath;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary and closes at the end of this statement. That matters because
        // Linux refuses to execute a file that is still open for writing. Installing the same path
        // again replaces the earlier script.
        std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // The three macOS commands answering with the recorded outputs of tests/app/support/data.
    void installMacosTools() {
        installTool(MacosNetworkSnapshot::kScutilPath, supportTestData("scutil_dns.txt"));
        installTool(MacosNetworkSnapshot::kRoutePath, supportTestData("route_default.txt"));
        installTool(MacosNetworkSnapshot::kNetworksetupPath, supportTestData("networksetup_services.txt"));
    }

    DiagnosticProbeService::Dependencies dependencies() {
        DiagnosticProbeService::Dependencies deps;
        // get() hands over no ownership, so a service must be gone before the fixture's client and
        // settings are.
        deps.api = api.get();
        deps.settings = settings.get();
        // The loader reads the fixture through `this` at each call, so a test may change servers
        // or serverListFailure after the service is made. Members assigned directly below, such as
        // state and toolPrefix, have to be set before.
        deps.loadServerList = [this]() -> QCoro::Task<std::vector<ServerMap>> {
            // Counted before the failure is thrown, so failed loads are included.
            ++serverListLoads;
            if (serverListFailure) std::rethrow_exception(serverListFailure);
            // Returns a copy, so the list is still there for a second load.
            co_return std::vector<ServerMap>(servers);
        };
        deps.tunnelActive = [this] { return tunnelActive; };
        deps.state = state;
        deps.clock = clock;
        deps.scheduler = scheduler;
        deps.network = network;
        deps.processes = processes;
        deps.protectedDnsResolvers = {"1.1.1.1", "1.0.0.1"};
        deps.toolPrefix = toolPrefix;
        return deps;
    }
    std::unique_ptr<DiagnosticProbeService> makeService() { return std::make_unique<DiagnosticProbeService>(dependencies()); }

    // Declared first and so destroyed last: the folder with the preference file and the programs
    // outlives the members that use it.
    QTemporaryDir dir;
    FakeBackend backend;
    // Takes the backend declared above, so the two must stay in this order.
    FakeDiagnostics diagnostics{backend, kDiagnosticsAccessToken};
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<PreferenceStore> preferences;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<SettingsStore> settings;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::shared_ptr<QtProcessRunner> processes = std::make_shared<QtProcessRunner>();
    std::string toolPrefix;
    // "localhost" resolves without a network; nothing answers HTTPS on its port 443.
    NetworkDiagnostics::Options network{"localhost", TestCertificateAuthority::shared().caCertificatePem(), "127.0.0.1",
                                        1, TestCertificateAuthority::shared().caCertificatePem()};

    std::vector<ServerMap> servers;
    // Null means that loading succeeds.
    std::exception_ptr serverListFailure;
    int serverListLoads = 0;
    bool tunnelActive = false;
    DiagnosticStateReaders state;
};

}  // namespace zelvo::testing
