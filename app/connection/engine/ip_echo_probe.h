// The internet probe after a VPN start and stop: an HTTPS GET of "/" on a public IP-echo service.
// One budget covers both steps, the IPv4 lookup and then the request with what the lookup left;
// redirects are not followed; an HTTP status from 200 to 499 passes, any other fails with
// "Bad state: HTTP <status>". The connection is aborted on every path and freed on a later
// event-loop turn, so nothing outlives the probe.
#pragma once

#include <memory>
#include <string>

#include "app/connection/engine/internet_probe.h"
#include "engine/core/settings.h"

namespace zelvo {

class HostResolver;
class Scheduler;

class IpEchoProbe : public InternetProbe {
public:
    struct Endpoint {
        std::string host;
        int port = 443;
        std::string trustRootsPem;  // empty: the system's roots
    };

    // The probe's run-time settings: the public service answering HTTPS on "/" ("ip_echo_host",
    // "ip_echo_port") and the path of a PEM file with its trust roots ("ip_echo_trust_roots_file";
    // empty uses the system's roots).
    static const SettingDefinitions& settingDefinitions();
    // From the run-time settings ip_echo_host, ip_echo_port and ip_echo_trust_roots_file.
    static Endpoint endpointFrom(const RuntimeSettings& settings);

    // The resolver and scheduler must outlive every probe.
    IpEchoProbe(Endpoint endpoint, std::shared_ptr<HostResolver> resolver, std::shared_ptr<Scheduler> scheduler)
        : endpoint_(std::move(endpoint)), resolver_(std::move(resolver)), scheduler_(std::move(scheduler)) {}

    QCoro::Task<> probe(std::chrono::milliseconds budget) override;

private:
    Endpoint endpoint_;
    std::shared_ptr<HostResolver> resolver_;
    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace zelvo
