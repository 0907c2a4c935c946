// The standard message codec: the binary form of EncodableValue on method channels, and the method-call
// and reply envelopes built from it. notes/channel-codec.md is the wire contract.
//
// Writing keeps a value's exact type: an int32 is written as type 3 and an int64 as type 4 (so both
// round-trip exactly; an int64 that would fit 32 bits stays an int64). Readers of integers should use
// EncodableValue::asInteger(), which accepts either.
//
// Reading checks every size, padding and type byte against the input and throws FormatError (with the
// offset of the problem) for truncated input, an unknown type byte (5 included), invalid UTF-8, a
// repeated map key, nesting deeper than kMaxDepth containers, or bytes left over. It never reads past
// the end and never allocates more than the input can justify. Padding bytes are skipped unread.
//
// Free of Qt (std and engine/core/errors only), so the fuzz target builds from these sources alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"

namespace zelvo {

// One call on a method channel.
struct MethodCall {
    std::string method;
    EncodableValue arguments;  // null when none

    bool operator==(const MethodCall&) const = default;
};

// A decoded reply envelope: a value, an error, or not implemented (an empty reply).
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    EncodableValue result;                    // Success
    std::string errorCode;                    // Error
    std::optional<std::string> errorMessage;  // Error; absent when the wire carried null
    EncodableValue errorDetails;              // Error

    static MethodReply success(EncodableValue value);
    static MethodReply error(std::string code, std::optional<std::string> message = std::nullopt,
                             EncodableValue details = {});
    static MethodReply notImplemented();

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
    bool operator==(const MethodReply&) const = default;
};

class StandardMessageCodec {
public:
    // Containers (lists and maps) nested deeper than this are refused, in reading and in writing.
    static constexpr int kMaxDepth = 128;

    // One value as a whole message. Throws FormatError for a string that is not valid UTF-8, a size
    // above 2^32 - 1 or nesting deeper than kMaxDepth.
    static ByteBuffer encode(const EncodableValue& value);
    // One value that fills the whole message.
    static EncodableValue decode(std::span<const std::uint8_t> message);

    // A call: the method name as a string value, then the arguments as one value.
    static ByteBuffer encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(std::span<const std::uint8_t> message);

    // Replies: 0 then the value; 1 then code, message (string or null), details.
    static ByteBuffer encodeSuccessEnvelope(const EncodableValue& result = {});
    static ByteBuffer encodeErrorEnvelope(const std::string& code,
                                          const std::optional<std::string>& message = std::nullopt,
                                          const EncodableValue& details = {});
    // An empty message is not-implemented.
    static MethodReply decodeEnvelope(std::span<const std::uint8_t> message);
    static ByteBuffer encodeEnvelope(const MethodReply& reply);

    // Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
    static bool isValidUtf8(std::string_view text);
};

}  // namespace zelvo
