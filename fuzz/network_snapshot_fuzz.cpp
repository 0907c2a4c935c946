// The outputs of the three system commands the network snapshot reads: any bytes give the reader's
// members, never a crash, and redacting those members twice is redacting them once.
//   input: one selector byte, then the command's output
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/support/debug_report_redactor.h"
#include "app/support/macos_network_snapshot.h"
#include "engine/core/errors.h"
#include "engine/platform/process_runner.h"

namespace {

using namespace zelvo;

// The readers run no command.
class NoProcesses final : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(std::string, std::vector<std::string>, std::chrono::milliseconds) override {
        throw StateError("no commands here");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static NoProcesses processes;
    static const MacosNetworkSnapshot snapshot(processes, {"1.1.1.1", "2606:4700:4700::1111"});
    const std::string output(reinterpret_cast<const char*>(data + 1), size - 1);
    nlohmann::ordered_json members;
    switch (data[0] % 3) {
        case 0:
            members = snapshot.readDns(output);
            break;
        case 1:
            members = MacosNetworkSnapshot::readDefaultRoute(output);
            break;
        case 2:
            members = MacosNetworkSnapshot::readNetworkServices(output);
            break;
    }
    const auto redacted = DebugReportRedactor::redactValue(members);
    if (DebugReportRedactor::redactValue(redacted) != redacted) __builtin_trap();
    return 0;
}
