// The last server that connected, as stored in the preferences ("last_successful_diagnostic_server",
// the summary's stored JSON form as text).
#pragma once

#include <optional>

#include "app/shell/settings/stored_setting.h"
#include "app/support/diagnostic_server_summary.h"

namespace zelvo {

// Absent or empty: none, key kept. JSON that is not an object, text that is not JSON or a field of
// the wrong type: the key is removed and none read. An object without an id: none, key kept.
extern const StoredSetting<std::optional<DiagnosticServerSummary>> kLastSuccessfulDiagnosticServer;

}  // namespace zelvo
