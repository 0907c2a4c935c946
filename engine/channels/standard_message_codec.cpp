/*
 * Encoding appends to a fresh buffer through a Writer; decoding walks a Reader over the caller's
 * bytes and then calls end(), so a message must be used up exactly. Both sides count padding from
 * the start of the message, which is why a call or an envelope goes through one Writer or Reader
 * instead of being joined from separately encoded values. The two value() methods mirror each
 * other, so a change to the form of one type has to be made in both. Failures leave as
 * FormatError, and no partial result reaches the caller.
 */
#include "engine/channels/standard_message_codec.h"

#include <bit>
#include <cstring>
#include <limits>

#include "engine/core/errors.h"

namespace zelvo {
namespace {

static_assert(std::endian::native == std::endian::little, "the wire format is little-endian; add byte swaps");

// These numbers are on the wire, so changing one breaks the exchange with the other side.
enum WireType : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,  // never written; reading it is an error
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// The envelope byte counts as offset 0 for padding: a success reply with a float64 is this byte,
// type 6, six zeros, then the number at offset 8, 16 bytes in all.
constexpr std::uint8_t kEnvelopeSuccess = 0;
constexpr std::uint8_t kEnvelopeError = 1;

[[noreturn]] void failEncode(const std::string& what) { throw FormatError("Standard message codec cannot encode: " + what); }

// Refers to a buffer that must outlive it. A throw midway leaves the bytes written so far in that
// buffer; the encode functions keep it local, so those bytes are dropped with it.
class Writer {
public:
    explicit Writer(ByteBuffer& out) : out_(out) {}

    void byte(std::uint8_t b) { out_.push_back(b); }

    // Takes one, three or five bytes. 253 is a single byte; 254 becomes 254, fe, 00, because 254
    // and 255 serve as markers; 65536 becomes 255, 00, 00, 01, 00.
    void size(std::size_t n) {
        if (n < 254) {
            byte(static_cast<std::uint8_t>(n));
        } else if (n <= 0xffff) {
            byte(254);
            scalar(static_cast<std::uint16_t>(n));
        } else if (n <= 0xffffffffULL) {
            byte(255);
            scalar(static_cast<std::uint32_t>(n));
        } else {
            failEncode("a size of " + std::to_string(n) + " is above 2^32 - 1");
        }
    }

    // Zero bytes up to a multiple of `alignment`, counted from the start of the message.
    void align(std::size_t alignment) {
        // With 13 bytes written and an alignment of 8, rem is 5 and three zeros bring the size to
        // 16.
        const std::size_t rem = out_.size() % alignment;
        if (rem) out_.insert(out_.end(), alignment - rem, 0);
    }

    template <class T>
    void scalar(T v) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out_.insert(out_.end(), p, p + sizeof(T));
    }

    template <class T>
    void elements(const std::vector<T>& v) {
        if (v.empty()) return;
        const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
        out_.insert(out_.end(), p, p + v.size() * sizeof(T));
    }

    template <class T>
    void typedList(std::uint8_t type, const std::vector<T>& v) {
        byte(type);
        size(v.size());
        // Padding is written for an empty list too: an empty float64 list alone is type 11, size 0
        // and six zeros. The reader aligns whatever the count, so leaving it out would shift
        // everything that follows.
        if (sizeof(T) > 1) align(sizeof(T));
        elements(v);
    }

    // `depth`: how many containers enclose this value.
    void value(const EncodableValue& input, int depth) {
        // The branches test the exact type held. The chain has no final else, so a type added to
        // EncodableValue needs its own branch here and a case in Reader::value().
        std::visit(
            [this, depth](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(kNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(v ? kTrue : kFalse);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    byte(kInt32);
                    scalar(v);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    // Unlike a float64, an integer follows its type byte directly, with no
                    // padding.
                    byte(kInt64);
                    scalar(v);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(kFloat64);
                    align(8);
                    scalar(v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    if (!StandardMessageCodec::isValidUtf8(v)) failEncode("a string that is not valid UTF-8");
                    byte(kString);
                    // The size counts bytes, not characters: "é" is 7, 2, c3, a9.
                    size(v.size());
                    out_.insert(out_.end(), v.begin(), v.end());
                } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                    typedList(kUint8List, v);
                } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                    typedList(kInt32List, v);
                } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                    typedList(kInt64List, v);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    typedList(kFloat64List, v);
                } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                    typedList(kFloat32List, v);
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    enter(depth);
                    byte(kList);
                    size(v.size());
                    for (const auto& item : v) value(item, depth + 1);
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    enter(depth);
                    byte(kMap);
                    size(v.size());
                    // Keys and values alternate with no mark between them; the size counts pairs.
                    for (const auto& [key, item] : v) {
                        value(key, depth + 1);
                        value(item, depth + 1);
                    }
                }
            },
            input.variant());
    }

private:
    // The outermost container has depth 0, so 128 nested containers pass and the 129th is refused.
    static void enter(int depth) {
        if (depth >= StandardMessageCodec::kMaxDepth)
            failEncode("containers nested deeper than " + std::to_string(StandardMessageCodec::kMaxDepth));
    }

    ByteBuffer& out_;
};

// Reads bytes it does not own, so they must stay alive while it is in use; the values it returns
// hold copies. pos_ moves forward only after a length check, so it never passes the end and
// remaining() cannot wrap below zero.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw FormatError("Standard message codec: " + what + " at offset " + std::to_string(pos_) + " of " +
                          std::to_string(data_.size()));
    }

    std::size_t remaining() const { return data_.size() - pos_; }

    void need(std::size_t n, const char* what) const {
        // Compares with what is left instead of adding n to pos_, so a huge n cannot overflow the
        // check.
        if (n > remaining())
            fail(std::string("truncated input: ") + what + " needs " + std::to_string(n) + " bytes, " +
                 std::to_string(remaining()) + " left");
    }

    std::uint8_t byte(const char* what) {
        need(1, what);
        return data_[pos_++];
    }

    template <class T>
    T scalar(const char* what) {
        need(sizeof(T), what);
        T v;
        // Copied, not read through a cast pointer: padding aligns to the start of the message,
        // which may itself lie at any address.
        std::memcpy(&v, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    std::size_t size() {
        const std::uint8_t b = byte("a size");
        if (b < 254) return b;
        if (b == 254) return scalar<std::uint16_t>("a 16-bit size");
        return scalar<std::uint32_t>("a 32-bit size");
    }

    void align(std::size_t alignment) {
        const std::size_t rem = pos_ % alignment;
        if (!rem) return;
        need(alignment - rem, "padding");
        pos_ += alignment - rem;
    }

    template <class T>
    std::vector<T> typedList(const char* what) {
        const std::size_t n = size();
        if (sizeof(T) > 1) align(sizeof(T));
        // n < 2^32, so n * 8 cannot overflow a 64-bit size_t.
        need(n * sizeof(T), what);
        // Allocated only after need() has shown that the bytes are there, so a false count fails
        // before it costs memory.
        std::vector<T> v(n);
        // An empty vector may have a null data(), which memcpy must not be given even for zero
        // bytes.
        if (n) std::memcpy(v.data(), data_.data() + pos_, n * sizeof(T));
        pos_ += n * sizeof(T);
        return v;
    }

    // `depth`: how many containers enclose this value.
    EncodableValue value(int depth) {
        const std::size_t start = pos_;
        const std::uint8_t type = byte("a type byte");
        switch (type) {
            case kNull: return EncodableValue();
            case kTrue: return EncodableValue(true);
            case kFalse: return EncodableValue(false);
            case kInt32: return EncodableValue(scalar<std::int32_t>("an int32"));
            case kInt64: return EncodableValue(scalar<std::int64_t>("an int64"));
            case kFloat64:
                align(8);
                return EncodableValue(scalar<double>("a float64"));
            case kString: {
                const std::size_t n = size();
                need(n, "a string");
                std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
                // pos_ still stands at the first byte of the text, so that is the offset reported.
                if (!StandardMessageCodec::isValidUtf8(s)) fail("a string that is not valid UTF-8");
                pos_ += n;
                return EncodableValue(std::move(s));
            }
            case kUint8List: return EncodableValue(typedList<std::uint8_t>("a uint8 list"));
            case kInt32List: return EncodableValue(typedList<std::int32_t>("an int32 list"));
            case kInt64List: return EncodableValue(typedList<std::int64_t>("an int64 list"));
            case kFloat64List: return EncodableValue(typedList<double>("a float64 list"));
            case kFloat32List: return EncodableValue(typedList<float>("a float32 list"));
            case kList: {
                // Bounds the recursion, since each container level is a further nested call.
                enter(depth);
                const std::size_t n = size();
                // Every value takes at least one byte: a larger count cannot be honest.
                if (n > remaining())
                    fail("a list of " + std::to_string(n) + " values with " + std::to_string(remaining()) +
                         " bytes left");
                EncodableList list;
                list.reserve(n);
                for (std::size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
                return EncodableValue(std::move(list));
            }
            case kMap: {
                enter(depth);
                const std::size_t n = size();
                // An entry is a key and a value of at least one byte each: with 5 bytes left, two
                // entries are possible and a count of 3 is refused before reserve() runs.
                if (n > remaining() / 2)
                    fail("a map of " + std::to_string(n) + " entries with " + std::to_string(remaining()) +
                         " bytes left");
                EncodableMap map;
                map.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const std::size_t keyStart = pos_;
                    EncodableValue key = value(depth + 1);
                    EncodableValue item = value(depth + 1);
                    if (!map.insert(std::move(key), std::move(item))) {
                        // Goes back so that the error points at the second copy of the key, not
                        // past its value.
                        pos_ = keyStart;
                        fail("a repeated map key");
                    }
                }
                return EncodableValue(std::move(map));
            }
            // kLargeInt has no case of its own, so type 5 ends here too, reported at the offset of
            // the type byte.
            default:
                pos_ = start;
                fail("unknown type byte " + std::to_string(type));
        }
    }

    // Reads a whole value first and checks its type afterwards, so a well-formed value of another
    // type is named in the error, at its own offset; a malformed one already fails inside value().
    std::string string(const char* what) {
        const std::size_t start = pos_;
        EncodableValue v = value(0);
        if (const std::string* s = v.asString()) return *s;
        pos_ = start;
        fail(std::string(what) + " is a " + encodableTypeName(v.type()) + ", not a string");
    }

    // Must follow the last value of a message; without it, extra bytes would go unnoticed.
    void end() const {
        if (pos_ != data_.size()) fail(std::to_string(remaining()) + " bytes left over after the message");
    }

private:
    void enter(int depth) const {
        if (depth >= StandardMessageCodec::kMaxDepth)
            fail("containers nested deeper than " + std::to_string(StandardMessageCodec::kMaxDepth));
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace

// Fields of the other kinds keep their defaults, so the defaulted operator== compares only what
// this kind sets.
MethodReply MethodReply::success(EncodableValue value) {
    MethodReply r;
    r.kind = Kind::Success;
    r.result = std::move(value);
    return r;
}

MethodReply MethodReply::error(std::string code, std::optional<std::string> message, EncodableValue details) {
    MethodReply r;
    r.kind = Kind::Error;
    r.errorCode = std::move(code);
    r.errorMessage = std::move(message);
    r.errorDetails = std::move(details);
    return r;
}

MethodReply MethodReply::notImplemented() { return MethodReply{}; }

// The lead byte fixes the length and the range of the second byte; later bytes must be 80 to bf.
// For e2 82 ac, len is 3, 82 is in the default range, ac passes the loop, and i moves on by 3.
// Empty text is valid.
bool StandardMessageCodec::isValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            if (c == 0xe0) lo = 0xa0;        // no overlong forms
            else if (c == 0xed) hi = 0x9f;   // no surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            if (c == 0xf0) lo = 0x90;        // no overlong forms
            else if (c == 0xf4) hi = 0x8f;   // nothing above U+10FFFF
        } else {
            // Reached by a continuation byte without a lead, by c0 and c1, which could only start
            // overlong forms, and by f5 to ff.
            return false;
        }
        // Must come before the second byte is read: len is at least 2, so passing it means s[i +
        // 1] exists.
        if (len > n - i) return false;
        // The narrowed ranges act here: ed a0 80 would be the surrogate U+D800, and a0 is above
        // 9f.
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xbf) return false;
        i += len;
    }
    return true;
}

ByteBuffer StandardMessageCodec::encode(const EncodableValue& value) {
    ByteBuffer out;
    Writer(out).value(value, 0);
    return out;
}

EncodableValue StandardMessageCodec::decode(std::span<const std::uint8_t> message) {
    Reader r(message);
    EncodableValue v = r.value(0);
    r.end();
    return v;
}

ByteBuffer StandardMessageCodec::encodeMethodCall(const MethodCall& call) {
    ByteBuffer out;
    Writer w(out);
    // Both values share one buffer, so the padding of the arguments counts the name's bytes. The
    // method "get" fills offsets 0 to 4; a float64 argument then has its type at 5, two zeros, and
    // the number at 8.
    w.value(EncodableValue(call.method), 0);
    w.value(call.arguments, 0);
    return out;
}

MethodCall StandardMessageCodec::decodeMethodCall(std::span<const std::uint8_t> message) {
    Reader r(message);
    MethodCall call;
    call.method = r.string("the method name");
    call.arguments = r.value(0);
    r.end();
    return call;
}

ByteBuffer StandardMessageCodec::encodeSuccessEnvelope(const EncodableValue& result) {
    ByteBuffer out;
    Writer w(out);
    w.byte(kEnvelopeSuccess);
    w.value(result, 0);
    return out;
}

ByteBuffer StandardMessageCodec::encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                                                     const EncodableValue& details) {
    ByteBuffer out;
    Writer w(out);
    w.byte(kEnvelopeError);
    w.value(EncodableValue(code), 0);
    // An absent message is written as null, not left out, so the details stay the third value. An
    // empty string remains distinct from an absent one.
    w.value(message ? EncodableValue(*message) : EncodableValue(), 0);
    w.value(details, 0);
    return out;
}

ByteBuffer StandardMessageCodec::encodeEnvelope(const MethodReply& reply) {
    switch (reply.kind) {
        case MethodReply::Kind::Success: return encodeSuccessEnvelope(reply.result);
        case MethodReply::Kind::Error:
            return encodeErrorEnvelope(reply.errorCode, reply.errorMessage, reply.errorDetails);
        case MethodReply::Kind::NotImplemented: break;
    }
    // The empty buffer is itself the answer. Success and error replies have at least two bytes, so
    // they cannot be mistaken for it.
    return {};
}

MethodReply StandardMessageCodec::decodeEnvelope(std::span<const std::uint8_t> message) {
    // Tested before the Reader is used, which would report an empty message as truncated.
    if (message.empty()) return MethodReply::notImplemented();
    Reader r(message);
    const std::uint8_t kind = r.byte("the envelope byte");
    if (kind == kEnvelopeSuccess) {
        EncodableValue result = r.value(0);
        r.end();
        return MethodReply::success(std::move(result));
    }
    if (kind == kEnvelopeError) {
        std::string code = r.string("the error code");
        std::optional<std::string> text;
        {
            // Null leaves text without a value; a type other than string or null is refused.
            EncodableValue m = r.value(0);
            if (const std::string* s = m.asString()) {
                text = *s;
            } else if (!m.isNull()) {
                r.fail(std::string("the error message is a ") + encodableTypeName(m.type()) +
                       ", not a string or null");
            }
        }
        EncodableValue details = r.value(0);
        r.end();
        return MethodReply::error(std::move(code), std::move(text), std::move(details));
    }
    // Thrown directly because fail() would report offset 1, the byte having been read already.
    throw FormatError("Standard message codec: unknown envelope byte " + std::to_string(kind) + " at offset 0 of " +
                      std::to_string(message.size()));
}

}  // namespace zelvo
