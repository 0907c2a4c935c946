// The diagnostics service as a bug report sees it: the report without a manifest and the
// redactor's sensitive-data test.
#pragma once

#include <memory>

#include "app/support/bug_report/bug_report_diagnostics.h"

namespace zelvo {

class DiagnosticProbeService;

// `service` must outlive the returned object (the process-wide service does).
std::shared_ptr<BugReportDiagnostics> bugReportDiagnosticsOf(DiagnosticProbeService& service);

}  // namespace zelvo
