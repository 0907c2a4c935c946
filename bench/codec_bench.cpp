// Encoding and decoding one representative channel message: a map of about twenty entries with texts,
// integers of both widths, a double, a nested list of maps and a 4 KB text (the size of a small tunnel
// configuration).
#include <benchmark/benchmark.h>

#include "engine/channels/standard_message_codec.h"

namespace {

using zelvo::EncodableList;
using zelvo::EncodableMap;
using zelvo::EncodableValue;
using zelvo::StandardMessageCodec;

// Builds the same message on every call, so the benchmarks below work on equal data. Twelve named
// keys and the eight numbered ones at the end make twenty.
EncodableValue representativeMessage() {
    EncodableMap map;
    map.set("configJson", std::string(4096, 'x'));
    map.set("killSwitch", true);
    map.set("mode", "bypassSelected");
    // This value and the next exceed 2147483647, the largest 32-bit signed integer, so they need
    // the wide type; the port below takes the narrow one.
    map.set("receivedBytes", std::int64_t{123456789012});
    map.set("sentBytes", std::int64_t{9876543210});
    map.set("port", std::int32_t{10808});
    map.set("ratio", 0.75);
    // Text outside ASCII, where the count of bytes is larger than that of characters.
    map.set("title", "Zelvo VPN — Подключено");
    map.set("toolTip", "Connected to Amsterdam");
    map.set("iconPath", "/usr/share/zelvo/tray.png");
    map.set("excludedIpv4Routes", EncodableList{"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"});
    EncodableList entries;
    // Items 0, 2 and 4 are enabled, so both boolean values occur.
    for (int i = 0; i < 6; ++i)
        entries.push_back(EncodableMap{{"type", "action"}, {"title", "Item " + std::to_string(i)}, {"enabled", i % 2 == 0}});
    map.set("entries", std::move(entries));
    for (int i = 0; i < 8; ++i) map.set("extra" + std::to_string(i), std::int32_t{i * 1000});
    return map;
}

// The message is built before the loop, so only encoding is timed, along with creating and freeing
// the buffer on each pass.
void BM_EncodeMessage(benchmark::State& state) {
    const EncodableValue message = representativeMessage();
    std::size_t bytes = 0;
    for (auto _ : state) {
        zelvo::ByteBuffer encoded = StandardMessageCodec::encode(message);
        bytes = encoded.size();
        // Makes the result count as used, so the optimiser can't drop the encoding as dead work.
        benchmark::DoNotOptimize(encoded.data());
    }
    // The size of the last buffer stands for all passes, since the input never changes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeMessage);

// Encodes once up front and times decoding alone; the throughput counts encoded bytes, which makes
// it comparable with the encoding figure.
void BM_DecodeMessage(benchmark::State& state) {
    const zelvo::ByteBuffer encoded = StandardMessageCodec::encode(representativeMessage());
    for (auto _ : state) {
        EncodableValue decoded = StandardMessageCodec::decode(encoded);
        benchmark::DoNotOptimize(&decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_DecodeMessage);

// Times both directions together, with a method name around the message; it sets no byte count and
// so reports time without throughput.
void BM_MethodCallRoundTrip(benchmark::State& state) {
    const zelvo::MethodCall call{"startVPN", representativeMessage()};
    for (auto _ : state) {
        const zelvo::ByteBuffer encoded = StandardMessageCodec::encodeMethodCall(call);
        zelvo::MethodCall back = StandardMessageCodec::decodeMethodCall(encoded);
        benchmark::DoNotOptimize(&back);
    }
}
BENCHMARK(BM_MethodCallRoundTrip);

}  // namespace

BENCHMARK_MAIN();
