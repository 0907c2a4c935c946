// The context the program's frame runs on, for the frame's tests: the secure store in memory, the
// preferences in the test's folder, the test's virtual scheduler and engine messenger, a process
// runner, and the API, tunnel and IP-echo settings pointing at a fake backend on this machine.
#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/api/session/api_client.h"
#include "app/connection/engine/ip_echo_probe.h"
#include "app/connection/tunnel/tunnel_settings.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "plugins/qt_process_runner.h"
#include "testing/test_certificate_authority.h"

namespace zelvo::testing {

// Installs that context for a backend listening on `backendPort`; the CA file goes into `dir`.
inline void installProgramContext(const QTemporaryDir& dir, const std::shared_ptr<VirtualScheduler>& scheduler,
                                  EngineMessenger& messenger, int backendPort) {
    const std::string caFile = dir.filePath("ca.pem").toStdString();
    TestCertificateAuthority::shared().writeCaCertificate(caFile);
    auto context = std::make_shared<AppContext>();
    context->secureStore = std::make_shared<InMemorySecureStore>();
    context->preferences = std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
    context->scheduler = scheduler;
    context->clock = scheduler->clock();
    context->messenger = messenger.appSide();
    context->processRunner = std::make_shared<QtProcessRunner>();
    SettingDefinitions definitions = apiSettingDefinitions();
    appendSettingDefinitions(definitions, TunnelSettings::definitions());
    appendSettingDefinitions(definitions, IpEchoProbe::settingDefinitions());
    context->settings = RuntimeSettings(definitions);
    context->settings.set("api_host", "localhost");
    context->settings.set("api_port", std::to_string(backendPort));
    context->settings.set("api_trust_roots_file", caFile);
    AppContext::install(context);
}

}  // namespace zelvo::testing
