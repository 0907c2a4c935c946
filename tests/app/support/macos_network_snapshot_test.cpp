// The system snapshot over real processes: stand-in programs under a tool prefix print recorded macOS
// outputs, fail, are missing or hang; the readers keep only counts, flags and names.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

#include "app/support/macos_network_snapshot.h"
#include "tests/app/support/diagnostics_fixture.h"

namespace zelvo {
namespace {

using Json = nlohmann::ordered_json;
using testing::runTask;

// Records what is started, then starts it for real.
class RecordingProcessRunner : public ProcessRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> arguments;
        std::chrono::milliseconds timeout;
    };
    QCoro::Task<ProcessResult> run(std::string program, std::vector<std::string> arguments,
                                   std::chrono::milliseconds timeout) override {
        calls.push_back({program, arguments, timeout});
        auto running = real.run(std::move(program), std::move(arguments), timeout);
        co_return co_await std::move(running);
    }
    QtProcessRunner real;
    std::vector<Call> calls;
};

class MacosNetworkSnapshotTest : public testing::DiagnosticsFixture {
protected:
    MacosNetworkSnapshot snapshot() { return MacosNetworkSnapshot(runner, {"1.1.1.1", "1.0.0.1"}, toolPrefix); }
    RecordingProcessRunner runner;
};

TEST_F(MacosNetworkSnapshotTest, SectionFromRecordedOutputs) {
    installMacosTools();
    auto reader = snapshot();
    const Json section = runTask(reader.buildSection());
    // Member order included; the service named with an address comes out redacted.
    EXPECT_EQ(section.dump(2), Json::parse(testing::supportTestData("network_section.json")).dump(2));

    // By absolute path under the prefix, fixed arguments, one after another, 3 s each.
    ASSERT_EQ(runner.calls.size(), 3u);
    EXPECT_EQ(runner.calls[0].program, toolPrefix + "/usr/sbin/scutil");
    EXPECT_EQ(runner.calls[0].arguments, (std::vector<std::string>{"--dns"}));
    EXPECT_EQ(runner.calls[1].program, toolPrefix + "/sbin/route");
    EXPECT_EQ(runner.calls[1].arguments, (std::vector<std::string>{"-n", "get", "default"}));
    EXPECT_EQ(runner.calls[2].program, toolPrefix + "/usr/sbin/networksetup");
    EXPECT_EQ(runner.calls[2].arguments, (std::vector<std::string>{"-listallnetworkservices"}));
    for (const auto& call : runner.calls) EXPECT_EQ(call.timeout, std::chrono::milliseconds(3000));
}

TEST_F(MacosNetworkSnapshotTest, MissingFailingAndHangingCommands) {
    // route prints but exits 1: its members stay beside ok false; networksetup is missing; scutil hangs
    // and is killed at its bound.
    installTool(MacosNetworkSnapshot::kRoutePath, "gateway: 10.0.0.1\n", 1);
    const std::string pidFile = dir.filePath("scutil.pid").toStdString();
    installScript(MacosNetworkSnapshot::kScutilPath, "echo $$ > '" + pidFile + "'\nexec sleep 30\n");
    auto reader = snapshot();
    const Json section = runTask(reader.buildSection(), std::chrono::seconds(20));
    EXPECT_EQ(section["dns"].dump(), R"({"ok":false,"errorClass":"TimeoutException"})");
    EXPECT_EQ(section["defaultRoute"].dump(), R"({"ok":false,"exitCode":1,"gatewayPresent":true,"interface":null})");
    EXPECT_EQ(section["systemProxy"].dump(), R"({"ok":false,"errorClass":"ProcessException"})");

    const int pid = std::stoi(testing::supportTestDataAt(pidFile));
    EXPECT_EQ(::kill(pid, 0), -1) << "the hanging command is still running";
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(MacosNetworkSnapshotTest, ThisMachineWithoutTheMacosTools) {
    // No prefix: the real paths. This machine has neither scutil nor networksetup, and whatever route
    // it has is not macOS's: nothing but scutil is tried, and each command is reported as not available.
    MacosNetworkSnapshot reader(runner, {"1.1.1.1"});
    const Json section = runTask(reader.buildSection());
    for (const char* member : {"dns", "defaultRoute", "systemProxy"})
        EXPECT_EQ(section[member].dump(), R"({"ok":false,"errorClass":"ProcessException"})") << member;
    EXPECT_EQ(section["supported"], true);
    EXPECT_EQ(section["vpnStatus"], "unknown");
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, "/usr/sbin/scutil");
}

TEST_F(MacosNetworkSnapshotTest, AnotherSystemsRouteIsNotRunWithMacosArguments) {
    // A route that answers macOS's arguments with its usage text and exit 3, beside no scutil: the
    // snapshot does not report it as a failed run, it does not run it at all.
    installTool(MacosNetworkSnapshot::kRoutePath, "Usage: route [-nNvee] [-FC] [<AF>]\n", 3);
    installTool(MacosNetworkSnapshot::kNetworksetupPath, "Wi-Fi\n", 0);
    auto reader = snapshot();
    const Json section = runTask(reader.buildSection());
    EXPECT_EQ(section["defaultRoute"].dump(), R"({"ok":false,"errorClass":"ProcessException"})");
    EXPECT_EQ(section["systemProxy"].dump(), R"({"ok":false,"errorClass":"ProcessException"})");
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, toolPrefix + "/usr/sbin/scutil");

    // An scutil that runs, even one that fails, is macOS's: the other two run as before.
    installTool(MacosNetworkSnapshot::kScutilPath, "", 1);
    runner.calls.clear();
    const Json onMacos = runTask(reader.buildSection());
    EXPECT_EQ(onMacos["dns"].dump(), R"({"ok":false,"exitCode":1,"nameserverCount":0,"usesProtectedDns":false,"scopedInterfaces":[]})");
    EXPECT_EQ(onMacos["defaultRoute"].dump(), R"({"ok":false,"exitCode":3,"gatewayPresent":false,"interface":null})");
    EXPECT_EQ(runner.calls.size(), 3u);
}

TEST_F(MacosNetworkSnapshotTest, Readers) {
    auto reader = snapshot();
    EXPECT_EQ(reader.readDns("nameserver[0] : 1.1.1.1\n  nameserver[1] : 1.1.1.1\nnameserver[2]: 9.9.9.9 extra\n"
                             "if_index : 3 (en1) tail\nif_index: x (en9)\n")
                  .dump(),
              R"({"nameserverCount":1,"usesProtectedDns":true,"scopedInterfaces":["en1"]})");
    EXPECT_EQ(MacosNetworkSnapshot::readDefaultRoute("destination: default\n").dump(),
              R"({"gatewayPresent":false,"interface":null})");
    EXPECT_EQ(MacosNetworkSnapshot::readDefaultRoute("gateway: 1.2.3.4\ninterface: en0\ngateway:\ninterface: utun3\n").dump(),
              R"({"gatewayPresent":false,"interface":"utun3"})");
    EXPECT_EQ(MacosNetworkSnapshot::readNetworkServices("An asterisk\n\n*Off\nA\n  B  \nAn x\n").dump(),
              R"({"serviceCount":2,"servicesSample":["A","B"]})");
}

}  // namespace
}  // namespace zelvo
