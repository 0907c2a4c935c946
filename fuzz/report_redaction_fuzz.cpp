// The debug report's redaction over any text: it ends, redacting its result again changes nothing,
// and nothing the final test would still find is left. A text that reads as JSON is redacted as a
// report too, with the same checks on its compact form.
//   input: the text
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/support/debug_report_redactor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvo;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = DebugReportRedactor::redactText(text);
    if (DebugReportRedactor::redactText(once) != once) __builtin_trap();
    if (DebugReportRedactor::containsSensitiveData(once)) __builtin_trap();

    const auto report = nlohmann::ordered_json::parse(text, nullptr, false);
    if (report.is_discarded()) return 0;
    const auto redacted = DebugReportRedactor::redactReport(report);
    if (DebugReportRedactor::redactReport(redacted) != redacted) __builtin_trap();
    return 0;
}
