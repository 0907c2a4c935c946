// Building and checking a maximal tunnel configuration (about 1 MiB, 2048 routing rules, 64 outbounds)
// next to a bare parse of the same bytes by the JSON library. Target: build + validate within 3x of
// the parse.
#include <benchmark/benchmark.h>

#include "app/connection/routes/bypass_routing.h"
#include "app/connection/tunnel/dns_layout.h"
#include "app/connection/tunnel/tunnel_config_validator.h"
#include "app/connection/tunnel/vless_link_converter.h"
#include "engine/core/logger.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace {

using zelvo::TunnelConfig;


// The outbound converted from this link is the one buildMaximal clones, so a longer link lengthens
// the measured text 61 times over, not once.
constexpr const char* kLink =
    "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@vpn.example.com:8443?type=tcp&security=reality"
    "&flow=xtls-rprx-vision&sni=www.example.org&pbk=ExamplePublicKey&sid=a1b2c3d4";

struct Inputs {
    std::vector<std::string> countries{"ru", "ir", "cn"};
    std::vector<std::string> domains;
    std::vector<std::string> ipRules;
    std::vector<std::vector<std::string>> extraRuleDomains;  // one list per additional rule
};

// Built on the first call and kept for the life of the process, so later iterations and the other
// benchmark read the same strings instead of formatting them again.
const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs in;
        for (int i = 0; i < 200; ++i) in.domains.push_back("site" + std::to_string(i) + ".example.com");
        for (int i = 0; i < 200; ++i) in.ipRules.push_back("203.0." + std::to_string(i) + ".0/24");
        // 2039 rules, leaving 9 of the 2048 for those that the conversion, the bypass routing and
        // the DNS layout bring. With 12 domains each that is 24468 strings of up to 34 characters,
        // which make up most of the text's size. If those steps come to add another number of
        // rules, the 9 has to follow.
        for (int rule = 0; rule < 2048 - 9; ++rule) {
            std::vector<std::string> domains;
            for (int d = 0; d < 12; ++d)
                domains.push_back("domain:host" + std::to_string(d) + ".rule" + std::to_string(rule) + ".example.net");
            in.extraRuleDomains.push_back(std::move(domains));
        }
        return in;
    }();
    return in;
}

// The link's configuration with 60 more proxy outbounds and enough rules to reach the limits, then
// the bypass routing and the DNS layout a start applies.
TunnelConfig buildMaximal(const zelvo::VlessLinkConverter& converter, const zelvo::TunnelSettings& settings) {
    const Inputs& in = inputs();
    TunnelConfig config = converter.convert(kLink);
    auto& outbounds = config["outbounds"];
    // A copy, not a reference: the array grows in the loop below, and growing may move its
    // elements.
    const TunnelConfig proxy = outbounds[0];
    for (int i = 0; i < 60; ++i) {
        TunnelConfig copy = proxy;
        copy["tag"] = "proxy-" + std::to_string(i);
        outbounds.push_back(std::move(copy));
    }
    auto& rules = config["routing"]["rules"];
    for (std::size_t i = 0; i < in.extraRuleDomains.size(); ++i) {
        TunnelConfig domains = TunnelConfig::array();
        for (const auto& domain : in.extraRuleDomains[i]) domains.push_back(domain);
        // The remainder keeps each tag among the 60 clones: rule 59 goes to proxy-59, rule 60 back
        // to proxy-0. Change it together with the count of clones above.
        rules.push_back(TunnelConfig::object(
            {{"type", "field"}, {"domain", std::move(domains)}, {"outboundTag", "proxy-" + std::to_string(i % 60)}}));
    }
    zelvo::applyBypassRouting(config, in.countries, in.domains, in.ipRules);
    zelvo::applyDnsLayout(config, settings);
    return config;
}

void BM_BuildAndValidateMaximalConfig(benchmark::State& state) {
    // Keeps console logging out of the measured time.
    zelvo::Log::setConsoleEnabled(false);
    const auto settings = zelvo::testing::testTunnelSettings();
    const zelvo::VlessLinkConverter converter(settings);
    std::size_t bytes = 0;
    for (auto _ : state) {
        TunnelConfig config = buildMaximal(converter, settings);
        const std::string text = zelvo::TunnelConfigValidator::validateForHandOver(config);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    // Counted in bytes of the finished text, as in the parse benchmark, so the two throughputs
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BuildAndValidateMaximalConfig)->Unit(benchmark::kMillisecond);

void BM_ParseMaximalConfigText(benchmark::State& state) {
    zelvo::Log::setConsoleEnabled(false);
    const auto settings = zelvo::testing::testTunnelSettings();
    TunnelConfig config = buildMaximal(zelvo::VlessLinkConverter(settings), settings);
    // Built before the loop, where the timer is not yet running, so only the parse is measured.
    const std::string text = zelvo::TunnelConfigValidator::validateForHandOver(config);
    // Guards the counts that buildMaximal relies on: 2039 + 9 rules and 60 + 4 outbounds. After
    // SkipWithError the loop below runs no iterations, and the benchmark reports the error instead
    // of a time.
    if (config["routing"]["rules"].size() != 2048 || config["outbounds"].size() != 64)
        state.SkipWithError("the configuration is not maximal");
    for (auto _ : state) {
        TunnelConfig parsed = TunnelConfig::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMaximalConfigText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
