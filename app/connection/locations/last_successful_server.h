// The location of the last successful connection, kept for diagnostics under
// "last_successful_diagnostic_server" as the summary's compact JSON text.
#pragma once

#include <chrono>

#include <QCoro/QCoroTask>

#include "app/connection/locations/server_entry.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/diagnostic_server_summary.h"

namespace zelvo {

// id = the entry id; code and country = its code; region = its name; display label = its label,
// else its name; connected at `now` (UTC). No endpoint; not diagnostic-capable.
DiagnosticServerSummary lastSuccessfulServerSummary(const ServerEntry& entry,
                                                    std::chrono::system_clock::time_point now);

// Stores the summary of the connected entry. A failure is logged (tag "HomePage") and not passed on:
// the stored value then stays what it was.
QCoro::Task<> persistLastSuccessfulServer(SettingsStore& settings, const ServerEntry& entry,
                                          std::chrono::system_clock::time_point now);

}  // namespace zelvo
