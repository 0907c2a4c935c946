/*
 * Seals a recovery phrase into JSON text under a password, opens such text again, and reads the
 * file that holds it. Both directions share deriveBackupKeys, backupKeystreamXor, backupMacInput
 * and hmacSha256, so changing the output of one of them makes existing backups unreadable.
 * Encoding goes from phrase to keys, ciphertext, tag and JSON. Decoding checks the members first,
 * then derives the keys, compares the tag, and only then recovers the phrase. Calls share no
 * mutable state, and failures are reported by exception.
 */
#include "app/account/backup/recovery_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "app/account/recovery/recovery_phrase.h"

namespace zelvo {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kDerivedBytes = 2 * kKeyBytes;
// Lower bounds for reading. Files written here carry exactly 16 bytes of each, from randomBytes16,
// while longer values are accepted too.
constexpr std::size_t kMinSaltBytes = 16;
constexpr std::size_t kMinNonceBytes = 16;
constexpr std::size_t kPhraseWords = 12;

const char* const kUnsupported = "Unsupported recovery backup";
const char* const kInvalidBackup = "Invalid recovery backup";
const char* const kInvalidPhrase = "Invalid recovery phrase";

// Key material is wiped when it goes out of scope.
class SecretBytes {
public:
    // Takes the buffer by value and moves it in, so passing a temporary leaves no second, unwiped
    // copy behind.
    explicit SecretBytes(BackupBytes bytes) : bytes_(std::move(bytes)) {}
    // Deleting the copy operations also suppresses the implicit moves, so a secret stays in the
    // scope that created it.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about
    // to be freed.
    ~SecretBytes() {
        if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    // The reference is mutable, but shrinking or reallocating the vector through it would leave
    // bytes that the destructor does not reach.
    BackupBytes& get() { return bytes_; }

private:
    BackupBytes bytes_;
};

BackupBytes hmacSha256(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* data,
                       std::size_t dataLength) {
    // The buffer has room for the largest digest OpenSSL supports and is cut to the length HMAC
    // reports, 32 bytes for SHA-256.
    BackupBytes tag(EVP_MAX_MD_SIZE);
    unsigned int tagLength = 0;
    // A zero-length key or message still needs valid pointers.
    static const std::uint8_t kEmpty = 0;
    if (!HMAC(EVP_sha256(), keyLength ? key : &kEmpty, static_cast<int>(keyLength),
              dataLength ? data : &kEmpty, dataLength, tag.data(), &tagLength))
        throw StateError("HMAC-SHA256 failed");
    tag.resize(tagLength);
    return tag;
}

// Most significant byte first: 120000 is 0x0001D4C0 and is appended as 00 01 D4 C0.
void appendBigEndian32(BackupBytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(const BackupBytes& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b0 = bytes[i];
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
        // 0xC0 and 0xC1 are left out because they could only start a two-byte form of a value
        // below 0x80. They fall through to the final `return false`.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            // The narrowed range catches bad sequences at the second byte: E0 80 80 fails because
            // 0x80 is below 0xA0, and ED A0 80, a surrogate, fails because 0xA0 is above 0x9F.
            if (b0 == 0xE0) low = 0xA0;   // overlong
            if (b0 == 0xED) high = 0x9F;  // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;   // overlong
            if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Must precede the reads at i + 1 and beyond: a sequence cut off by the end of the input
        // is refused here instead of being read past the buffer.
        if (i + length > bytes.size()) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        // The second byte has passed its own range check, so this starts at the third and only
        // asks for the 10xxxxxx pattern.
        for (std::size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

BackupBytes bytesOf(std::string_view text) { return BackupBytes(text.begin(), text.end()); }

// A byte member: absent or null is the empty text; another type or bad base64 is a FormatError.
BackupBytes readByteMember(const nlohmann::json& doc, const char* name) {
    const auto it = doc.find(name);
    // A missing member is not reported here. It becomes an empty vector, which the size checks in
    // decode refuse as an invalid backup.
    if (it == doc.end() || it->is_null()) return {};
    if (!it->is_string())
        throw FormatError(std::string("Recovery backup member \"") + name + "\" is not a string");
    BackupBytes bytes;
    if (!detail::fromBase64(it->get_ref<const std::string&>(), bytes))
        throw FormatError(std::string("Recovery backup member \"") + name + "\" is not valid base64");
    return bytes;
}

// The count as written, saturated to the int64 range; absent or null is 0. Only an integer token
// counts: the parser reports "120000.0" and "1.2e5" as floating-point numbers, which are refused.
std::int64_t readIterations(const nlohmann::json& doc) {
    const auto it = doc.find("iterations");
    if (it == doc.end() || it->is_null()) return 0;
    // The unsigned case has to be tested first, since is_number_integer is also true for unsigned
    // values and a plain int64 read would turn a huge count negative. 9223372036854775808 becomes
    // the int64 maximum instead, which decode then refuses as above its bound.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(value);
    }
    // Negative counts arrive here and are returned unchanged; decode refuses them.
    if (it->is_number_integer()) return it->get<std::int64_t>();
    throw FormatError("Recovery backup member \"iterations\" is not an integer");
}

// Counts separators, so it is right only for text with exactly one space between words and none at
// the ends: 11 spaces give 12 words. Callers pass a normalised phrase.
std::size_t wordCount(std::string_view phrase) {
    if (phrase.empty()) return 0;
    return static_cast<std::size_t>(std::count(phrase.begin(), phrase.end(), ' ')) + 1;
}

}  // namespace

// Deterministic: the same password, salt and count give the same 64 bytes, which is how decode
// gets back the keys that encode used. Both callers split the result at kKeyBytes.
BackupBytes deriveBackupKeys(std::string_view password, const BackupBytes& salt, int iterations) {
    if (iterations < 1) throw StateError("key derivation needs at least one iteration");
    BackupBytes keys(kDerivedBytes);
    static const char kEmpty = 0;
    static const std::uint8_t kEmptySalt = 0;
    if (PKCS5_PBKDF2_HMAC(password.empty() ? &kEmpty : password.data(), static_cast<int>(password.size()),
                          salt.empty() ? &kEmptySalt : salt.data(), static_cast<int>(salt.size()), iterations,
                          EVP_sha256(), static_cast<int>(keys.size()), keys.data()) != 1)
        throw StateError("PBKDF2-HMAC-SHA256 failed");
    return keys;
}

// Each round makes 32 keystream bytes. For 70 bytes of data the counter runs 0, 1, 2 at offsets 0,
// 32 and 64, and n is 32, 32 and 6. The same key and nonce give the same keystream, so a pair must
// not be used for two different phrases; encode draws a new salt and nonce for this reason. Empty
// data gives an empty result.
BackupBytes backupKeystreamXor(const BackupBytes& data, const BackupBytes& key, const BackupBytes& nonce) {
    BackupBytes out(data.size());
    BackupBytes block = nonce;
    // The nonce stays at the front for all rounds; only the four counter bytes after it are
    // rewritten.
    block.resize(nonce.size() + 4);
    std::uint32_t counter = 0;
    for (std::size_t offset = 0; offset < data.size(); ++counter) {
        for (int k = 0; k < 4; ++k)
            block[nonce.size() + k] = static_cast<std::uint8_t>(counter >> (24 - 8 * k));
        // Wiped after every round, because a keystream block XORed with the ciphertext gives the
        // phrase back.
        SecretBytes stream(hmacSha256(key.data(), key.size(), block.data(), block.size()));
        const std::size_t n = std::min(stream.get().size(), data.size() - offset);
        for (std::size_t j = 0; j < n; ++j) out[offset + j] = data[offset + j] ^ stream.get()[j];
        offset += n;
    }
    return out;
}

// Writer and reader must build exactly the same bytes. With a 16-byte salt and nonce, the schema
// takes bytes 0-19, the count 20-23, the salt 24-39, the nonce 40-55, and the ciphertext starts at
// 56.
BackupBytes backupMacInput(std::uint64_t iterations, const BackupBytes& salt, const BackupBytes& nonce,
                           const BackupBytes& ciphertext) {
    BackupBytes input = bytesOf(kRecoveryBackupSchema);
    input.reserve(input.size() + 4 + salt.size() + nonce.size() + ciphertext.size());
    // The narrowing loses nothing for encode and decode, whose counts are positive and fit in an
    // int.
    appendBigEndian32(input, static_cast<std::uint32_t>(iterations));
    input.insert(input.end(), salt.begin(), salt.end());
    input.insert(input.end(), nonce.begin(), nonce.end());
    input.insert(input.end(), ciphertext.begin(), ciphertext.end());
    return input;
}

// An ordinary comparison may stop at the first difference and so reveal by its timing how many
// leading bytes matched. Different lengths return at once, so a tag in the file that is not 32
// bytes long is simply a mismatch.
bool constantTimeEquals(const BackupBytes& a, const BackupBytes& b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

BackupBytes randomBytes16() {
    BackupBytes bytes(16);
    // The vector starts zero-filled, so ignoring a failure here could seal backups with a
    // predictable salt and nonce.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw StateError("the system's random source failed");
    return bytes;
}

namespace detail {

// Packs three bytes into 24 bits and writes them as four 6-bit characters. The single byte 0x4D
// gives the group 0x4D0000, with values 19 and 16, so the result is "TQ==".
std::string toBase64(const BackupBytes& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 16 bytes need 18 / 3 * 4 = 24 characters, and 32 bytes need 44.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (n > 1) group |= std::uint32_t(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(n > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back(n > 2 ? kAlphabet[group & 63] : '=');
    }
    return out;
}

// Reverses toBase64: "TQ==" has padding 2, its values 19, 16, 0, 0 form 0x4D0000, and one byte,
// 0x4D, comes out. Empty text succeeds with an empty result. After a false return `out` may hold
// the groups decoded so far and must not be used.
bool fromBase64(std::string_view text, BackupBytes& out) {
    const auto valueOf = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    out.clear();
    if (text.size() % 4 != 0) return false;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // "=" only at the end of the last group: "xx==" or "xxx=".
        std::size_t padding = 0;
        // Misplaced padding needs no test of its own, since valueOf refuses "=": in "xx=x" the
        // padding is 0 and the third character fails, in "x===" it is 2 and the second fails.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int v = 0;
            if (k < 4 - padding) {
                v = valueOf(text[i + k]);
                if (v < 0) return false;
            }
            // Padded places still shift in six zero bits, which keeps the bytes aligned at bits
            // 16, 8 and 0.
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return true;
}

std::string encodeRecoveryBackup(std::string_view phrase, int iterations, std::string_view password,
                                 const BackupBytes& salt, const BackupBytes& nonce) {
    // What gets sealed is the normalised phrase, so decode returns that form and not necessarily
    // the text the user typed.
    const std::string normalised = normalizeRecoveryPhrase(phrase);
    if (normalised.empty()) throw FormatError("Recovery phrase is empty");
    // The derived block and both halves are separate buffers, and each is wiped on return or when
    // a later step throws.
    SecretBytes keys(deriveBackupKeys(password, salt, iterations));
    SecretBytes encryptionKey(BackupBytes(keys.get().begin(), keys.get().begin() + kKeyBytes));
    SecretBytes macKey(BackupBytes(keys.get().begin() + kKeyBytes, keys.get().end()));
    SecretBytes plaintext(bytesOf(normalised));
    const BackupBytes ciphertext = backupKeystreamXor(plaintext.get(), encryptionKey.get(), nonce);
    // The tag is computed over the ciphertext, so encryption has to come first; this lets decode
    // check it without touching the phrase.
    const BackupBytes macInput = backupMacInput(static_cast<std::uint64_t>(iterations), salt, nonce, ciphertext);
    const BackupBytes tag = hmacSha256(macKey.get().data(), macKey.get().size(), macInput.data(), macInput.size());

    // ordered_json keeps the members in insertion order, whereas plain nlohmann::json would sort
    // them by name.
    nlohmann::ordered_json doc;
    doc["schema"] = kRecoveryBackupSchema;
    doc["kdf"] = kRecoveryBackupKdf;
    doc["iterations"] = iterations;
    doc["salt"] = toBase64(salt);
    doc["nonce"] = toBase64(nonce);
    doc["ciphertext"] = toBase64(ciphertext);
    doc["mac"] = toBase64(tag);
    return doc.dump();
}

}  // namespace detail

std::string RecoveryBackupService::encode(std::string_view phrase, int iterations, std::string_view password) {
    // Both arguments are checked before random bytes are drawn. The detail function repeats the
    // phrase check because it can also be called directly.
    if (normalizeRecoveryPhrase(phrase).empty()) throw FormatError("Recovery phrase is empty");
    if (iterations < 1) throw StateError("a recovery backup needs a positive iteration count");
    const BackupBytes salt = randomBytes16();
    const BackupBytes nonce = randomBytes16();
    return detail::encodeRecoveryBackup(phrase, iterations, password, salt, nonce);
}

std::string RecoveryBackupService::decode(std::string_view text, std::string_view password) const {
    nlohmann::json doc;
    // Parser exceptions are translated, so callers need not know the JSON library to handle
    // malformed text.
    try {
        doc = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(e.what());
    }
    if (!doc.is_object()) throw FormatError(kUnsupported);
    const auto schema = doc.find("schema");
    // The order of the tests matters: get_ref throws the library's own type error on a non-string,
    // so is_string has to come first. Checking the schema before the other members keeps a
    // different format from being judged by this one's rules.
    if (schema == doc.end() || !schema->is_string() || schema->get_ref<const std::string&>() != kRecoveryBackupSchema)
        throw FormatError(kUnsupported);

    const std::int64_t iterations = readIterations(doc);
    const BackupBytes salt = readByteMember(doc, "salt");
    const BackupBytes nonce = readByteMember(doc, "nonce");
    const BackupBytes ciphertext = readByteMember(doc, "ciphertext");
    const BackupBytes mac = readByteMember(doc, "mac");
    // Stands before the key derivation because the cost of that grows with the count. With the
    // default bound 1200000 is accepted and 1200001 refused. The upper bound is an int, which also
    // makes the cast to int below lossless.
    if (iterations <= 0 || iterations > maxReadIterations_ || salt.size() < kMinSaltBytes ||
        nonce.size() < kMinNonceBytes || ciphertext.empty() || mac.empty())
        throw FormatError(kInvalidBackup);

    SecretBytes keys(deriveBackupKeys(password, salt, static_cast<int>(iterations)));
    SecretBytes encryptionKey(BackupBytes(keys.get().begin(), keys.get().begin() + kKeyBytes));
    SecretBytes macKey(BackupBytes(keys.get().begin() + kKeyBytes, keys.get().end()));
    const BackupBytes macInput =
        backupMacInput(static_cast<std::uint64_t>(iterations), salt, nonce, ciphertext);
    const BackupBytes expected = hmacSha256(macKey.get().data(), macKey.get().size(), macInput.data(), macInput.size());
    // Nothing is decrypted before this point. A tag of the wrong length also ends here, since only
    // an empty one was refused earlier.
    if (!constantTimeEquals(expected, mac)) throw RecoveryBackupPasswordError();

    SecretBytes plaintext(backupKeystreamXor(ciphertext, encryptionKey.get(), nonce));
    // The tag has matched by now, so a failure here or in the word count means the sealed content
    // itself was not an acceptable phrase.
    if (!isStrictUtf8(plaintext.get())) throw FormatError("Recovery phrase is not valid UTF-8");
    std::string phrase = normalizeRecoveryPhrase(
        std::string_view(reinterpret_cast<const char*>(plaintext.get().data()), plaintext.get().size()));
    if (wordCount(phrase) != kPhraseWords) throw FormatError(kInvalidPhrase);
    return phrase;
}

std::string readRecoveryBackupFile(const std::filesystem::path& path) {
    const auto failed = [&path](int code) {
        return std::filesystem::filesystem_error("cannot read the recovery backup", path,
                                                 std::error_code(code, std::generic_category()));
    };
    // The type and size are taken from the opened file itself, so a file swapped for a pipe or a device
    // after the user picked it is refused too. Opening without blocking keeps a pipe nobody writes to
    // from holding the open.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // errno is read straight away, before another call can overwrite it.
    if (descriptor < 0) throw failed(errno);
    // Closes the descriptor on every later return and throw. It is created after the check above,
    // so it never holds a negative descriptor.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{descriptor};
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) throw failed(errno);
    if (!S_ISREG(info.st_mode)) throw FormatError("Recovery backup is not a file");
    // A file of exactly 65536 bytes passes. Larger ones are refused before the read buffer is
    // allocated.
    if (static_cast<std::uintmax_t>(info.st_size) > kRecoveryBackupMaxFileSize)
        throw FormatError("Recovery backup file is too large");

    // One byte past the bound tells a file that grew since its size was taken.
    std::string text(kRecoveryBackupMaxFileSize + 1, '\0');
    std::size_t read = 0;
    // read may return fewer bytes than asked for, so the loop goes on until the end of the file or
    // a full buffer, and a call interrupted by a signal is retried.
    while (read < text.size()) {
        const ssize_t got = ::read(descriptor, text.data() + read, text.size() - read);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw failed(EIO);
        if (got == 0) break;
        read += static_cast<std::size_t>(got);
    }
    if (read > kRecoveryBackupMaxFileSize) throw FormatError("Recovery backup file is too large");
    // Drops the unused zero bytes, which would otherwise follow the JSON text. An empty file gives
    // an empty string, which decode refuses as malformed JSON.
    text.resize(read);
    return text;
}

}  // namespace zelvo
