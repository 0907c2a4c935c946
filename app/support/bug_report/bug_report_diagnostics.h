// What a bug report needs of the diagnostics: the redacted debug report built without a probe
// manifest (no network probes run; the system snapshot does), and the sensitive-data test that
// decides whether a report may leave the machine. The diagnostics service implements it.
#pragma once

#include <string>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

namespace zelvo {

class BugReportDiagnostics {
public:
    virtual ~BugReportDiagnostics() = default;
    // The report object, already redacted, in its fixed member order.
    virtual QCoro::Task<nlohmann::ordered_json> reportWithoutManifest() = 0;
    // True when the sensitive-data test finds anything in `reportText`.
    virtual bool containsSensitiveData(const std::string& reportText) const = 0;
};

}  // namespace zelvo
