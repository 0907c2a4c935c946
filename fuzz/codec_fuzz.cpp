// libFuzzer target for the standard message codec. Arbitrary bytes are read as a value, as a method call
// and as a reply envelope. A read may only succeed or throw FormatError; what it reads must encode, read
// back equal, and encode to the same bytes again. Anything else aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "engine/channels/standard_message_codec.h"
#include "engine/core/errors.h"

namespace {

using zelvo::ByteBuffer;
using zelvo::StandardMessageCodec;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "codec_fuzz: %s\n", what);
    std::abort();
}

// Re-encodes `decoded` with `encode`, reads it back with `decode`, and checks both steps are stable.
template <class T, class Encode, class Decode>
void checkRoundTrip(const T& decoded, Encode encode, Decode decode) {
    ByteBuffer again;
    try {
        again = encode(decoded);
    } catch (const zelvo::FormatError&) {
        fail("a decoded message could not be encoded");
    }
    T back;
    try {
        back = decode(again);
    } catch (const zelvo::FormatError&) {
        fail("a re-encoded message could not be decoded");
    }
    if (!(back == decoded)) fail("the re-decoded message differs");
    if (encode(back) != again) fail("encoding is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    try {
        const zelvo::EncodableValue value = StandardMessageCodec::decode(bytes);
        // Exercise the other readers of a value too.
        (void)value.hash();
        (void)value.debugText();
        checkRoundTrip(value, StandardMessageCodec::encode,
                       [](const ByteBuffer& b) { return StandardMessageCodec::decode(b); });
    } catch (const zelvo::FormatError&) {
    }

    try {
        const zelvo::MethodCall call = StandardMessageCodec::decodeMethodCall(bytes);
        checkRoundTrip(call, StandardMessageCodec::encodeMethodCall,
                       [](const ByteBuffer& b) { return StandardMessageCodec::decodeMethodCall(b); });
    } catch (const zelvo::FormatError&) {
    }

    try {
        const zelvo::MethodReply reply = StandardMessageCodec::decodeEnvelope(bytes);
        checkRoundTrip(reply, StandardMessageCodec::encodeEnvelope,
                       [](const ByteBuffer& b) { return StandardMessageCodec::decodeEnvelope(b); });
    } catch (const zelvo::FormatError&) {
    }
    return 0;
}
