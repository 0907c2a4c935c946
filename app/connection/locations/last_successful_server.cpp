/*
 * Turns the entry just connected to into a diagnostics summary and saves it in the settings. The
 * saving coroutine builds the summary itself and ends normally even when the save fails, so a
 * caller can await it without handling that error.
 */
#include "app/connection/locations/last_successful_server.h"

#include <string>

#include "app/support/last_diagnostic_server_setting.h"
#include "engine/async/outcome.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {

DiagnosticServerSummary lastSuccessfulServerSummary(const ServerEntry& entry,
                                                    std::chrono::system_clock::time_point now) {
    DiagnosticServerSummary summary;
    summary.id = std::to_string(entry.id);
    summary.code = entry.code;
    summary.region = entry.name;
    summary.country = entry.code;
    summary.displayLabel = !entry.displayLabel.empty() ? entry.displayLabel : entry.name;
    summary.lastConnectedAt = now;
    return summary;
}

QCoro::Task<> persistLastSuccessfulServer(SettingsStore& settings, const ServerEntry& entry,
                                          std::chrono::system_clock::time_point now) {
    // The entry is read before the first suspension, since a QCoro task starts running at once;
    // after that only the summary is used.
    std::optional<DiagnosticServerSummary> summary = lastSuccessfulServerSummary(entry, now);
    auto saving = settings.save(kLastSuccessfulDiagnosticServer, std::move(summary));
    // settle turns an exception of the save into an outcome, which is what lets the failure be
    // logged here.
    auto outcome = co_await settle(std::move(saving));
    if (!outcome.ok()) {
        Log::failure("HomePage", "⚠️ Failed to persist last successful diagnostic server metadata:", outcome.error(),
                     "persistLastSuccessfulServer");
    }
}

}  // namespace zelvo
