/*
 * Adapts the diagnostics service to the interface that bug reports use: building goes to the
 * service instance, the sensitive-data test to a static function.
 */
#include "app/support/bug_report/probe_service_diagnostics.h"

#include "app/support/debug_report_redactor.h"
#include "app/support/diagnostic_probe_service.h"

namespace zelvo {
namespace {

class ProbeServiceDiagnostics final : public BugReportDiagnostics {
public:
    explicit ProbeServiceDiagnostics(DiagnosticProbeService& service) : service_(service) {}

    QCoro::Task<nlohmann::ordered_json> reportWithoutManifest() override { co_return co_await service_.buildReport(); }
    // BugReportService calls this on a pool thread; it reads no member, so it needs no lock
    // against the service.
    bool containsSensitiveData(const std::string& reportText) const override {
        return DebugReportRedactor::containsSensitiveData(reportText);
    }

private:
    DiagnosticProbeService& service_;
};

}  // namespace

std::shared_ptr<BugReportDiagnostics> bugReportDiagnosticsOf(DiagnosticProbeService& service) {
    return std::make_shared<ProbeServiceDiagnostics>(service);
}

}  // namespace zelvo
