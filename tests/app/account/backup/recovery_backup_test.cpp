// The recovery backup codec against files and vectors made independently with Python's hashlib and hmac
// (tests/app/account/data/make_recovery_backup_vectors.py), and every way a file can be damaged.
#include "app/account/backup/recovery_backup.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "tests/app/account/backup/recovery_backup_test_files.h"

namespace zelvo {
namespace {

using testing::backup::kGoldenPassword;
using testing::backup::kGoldenPhrase;
using testing::backup::readTestData;

// Two hex digits make one byte, so "0aff" gives {0x0a, 0xff}. A single digit left at the end is
// dropped and an empty string gives no bytes.
BackupBytes fromHex(const std::string& hex) {
    BackupBytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The values wrap at 256 through the cast. range(0, 16) is the salt 00..0f and range(0xA0, 16) the
// nonce a0..af that the golden file was sealed with, so changing how this counts breaks the known
// answers.
BackupBytes range(std::uint8_t from, std::size_t count) {
    BackupBytes out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(from + i);
    return out;
}

// Each entry is a name and a value parted by blanks, and a repeated name keeps its last value. The
// tests look names up with at(), so a missing vector throws instead of being compared as an empty
// string.
std::map<std::string, std::string> vectors() {
    std::istringstream lines(readTestData("recovery_backup_vectors.txt"));
    std::map<std::string, std::string> out;
    std::string name, value;
    while (lines >> name >> value) out[name] = value;
    return out;
}

// A file sealing arbitrary plaintext bytes with a valid tag, built from the codec's parts (the encoder
// itself only seals normalised phrases).
std::string sealRaw(const BackupBytes& plaintext, int iterations, const std::string& password) {
    const BackupBytes salt = range(0, 16), nonce = range(0xA0, 16);
    // One derivation gives both keys: the first 32 bytes encrypt and the 32 after them key the
    // HMAC. Swapping the halves would make a file the decoder answers with a password error.
    const BackupBytes keys = deriveBackupKeys(password, salt, iterations);
    const BackupBytes ciphertext = backupKeystreamXor(plaintext, BackupBytes(keys.begin(), keys.begin() + 32), nonce);
    // The tag is taken over the ciphertext, not the plaintext, so the encryption has to come
    // first. The count, salt and nonce go in too, and they must be the same values that are
    // written to the document below.
    const BackupBytes input = backupMacInput(iterations, salt, nonce, ciphertext);
    BackupBytes tag(32);
    unsigned int length = 0;
    HMAC(EVP_sha256(), keys.data() + 32, 32, input.data(), input.size(), tag.data(), &length);
    // An ordered_json keeps the members as they are listed here; the plain json type would sort
    // them by name. The arbitrary plaintext reaches the document only as base64, so dump() cannot
    // fail on bytes that are not UTF-8.
    nlohmann::ordered_json doc{{"schema", kRecoveryBackupSchema}, {"kdf", kRecoveryBackupKdf},
                               {"iterations", iterations},    {"salt", detail::toBase64(salt)},
                               {"nonce", detail::toBase64(nonce)}, {"ciphertext", detail::toBase64(ciphertext)},
                               {"mac", detail::toBase64(tag)}};
    return doc.dump();
}

// What decoding `text` gives: the phrase, "password error", or "format error: <message>".
std::string outcomeOf(const RecoveryBackupService& service, const std::string& text,
                      const std::string& password = kGoldenPassword) {
    // Only these two exception types become text. Any other one leaves the function and fails the
    // calling test, so an unexpected error is never taken for an outcome.
    try {
        return service.decode(text, password);
    } catch (const RecoveryBackupPasswordError&) {
        return "password error";
    } catch (const FormatError& e) {
        return "format error: " + e.message();
    }
}

TEST(RecoveryBackupCodec, partsMatchAnIndependentImplementation) {
    const auto known = vectors();
    // The derived bytes cover both keys at once, so this comparison pins the encryption key and
    // the HMAC key together.
    EXPECT_EQ(deriveBackupKeys(kGoldenPassword, range(0, 16), 1000), fromHex(known.at("keys")));
    // A password longer than the HMAC block is hashed first.
    EXPECT_EQ(deriveBackupKeys(std::string(80, 'p'), range(0, 32), 3), fromHex(known.at("keysLongPassword")));
    // 70 bytes take three keystream blocks (counter 0, 1, 2) and a part of the last.
    const BackupBytes data = range(0, 70);
    // The blocks are 32 bytes, so 70 bytes use 32 + 32 + 6. A counter that did not advance, or a
    // last block handled as a full one, would show here.
    const BackupBytes encrypted = backupKeystreamXor(data, range(0, 32), range(0xA0, 16));
    EXPECT_EQ(encrypted, fromHex(known.at("keystream")));
    // XOR with the same keystream undoes itself, so one function both encrypts and decrypts.
    EXPECT_EQ(backupKeystreamXor(encrypted, range(0, 32), range(0xA0, 16)), data);
}

// The fields follow each other with no separators or lengths between them. The short, distinct
// values (salt 1, 2, nonce 5, 6, ciphertext 9) make a swapped or missing field visible in the
// expected bytes.
TEST(RecoveryBackupCodec, macInputIsSchemaCountSaltNonceCiphertext) {
    const BackupBytes salt = range(1, 2), nonce = range(5, 2), ciphertext = range(9, 1);
    BackupBytes expected(kRecoveryBackupSchema.begin(), kRecoveryBackupSchema.end());
    // 120000 is 0x0001D4C0, written as four bytes with the highest first. Another byte order or
    // width would change the tag of every file.
    for (std::uint8_t b : {0x00, 0x01, 0xD4, 0xC0, 1, 2, 5, 6, 9}) expected.push_back(b);
    EXPECT_EQ(backupMacInput(120000, salt, nonce, ciphertext), expected);
    // Only the low 32 bits of the count are covered.
    EXPECT_EQ(backupMacInput((std::uint64_t{1} << 32) + 120000, salt, nonce, ciphertext), expected);
}

TEST(RecoveryBackupCodec, constantTimeEqualsComparesLengthAndEveryByte) {
    EXPECT_TRUE(constantTimeEquals({}, {}));
    EXPECT_TRUE(constantTimeEquals(range(0, 32), range(0, 32)));
    // The shorter value is a prefix of the longer one, so only a check of the length can tell them
    // apart.
    EXPECT_FALSE(constantTimeEquals(range(0, 32), range(0, 31)));
    BackupBytes last = range(0, 32);
    // Only the last byte differs, which catches a comparison that ends one byte early.
    last.back() ^= 1;
    EXPECT_FALSE(constantTimeEquals(range(0, 32), last));
}

// The detail function takes the salt and nonce as arguments, which makes its output repeatable.
// The whole text is compared, so a change in member order, spacing or base64 form fails here even
// if the file would still decode.
TEST(RecoveryBackupCodec, writesTheMembersInOrderByteForByte) {
    const std::string golden = readTestData("recovery_backup_golden.zelvobak");
    EXPECT_EQ(detail::encodeRecoveryBackup(kGoldenPhrase, 1000, kGoldenPassword, range(0, 16), range(0xA0, 16)),
              golden);
    // The phrase is normalised before it is sealed.
    EXPECT_EQ(detail::encodeRecoveryBackup(" 1. Abandon, 2. ABILITY able about above absent absorb abstract absurd "
                                           "abuse access accident\n",
                                           1000, kGoldenPassword, range(0, 16), range(0xA0, 16)),
              golden);
}

TEST(RecoveryBackupCodec, readsAFileMadeElsewhere) {
    EXPECT_EQ(outcomeOf(RecoveryBackupService{}, readTestData("recovery_backup_golden.zelvobak")), kGoldenPhrase);
}

// The phrase, count and password are equal in both writes, so any difference between the files
// comes from the salt and nonce that encode() picks for itself.
TEST(RecoveryBackupCodec, writtenFileReadsBackAndEveryWriteIsFresh) {
    const std::string messy = "Abandon ability able about above absent absorb abstract absurd abuse access ACCIDENT";
    const std::string first = RecoveryBackupService::encode(messy, 1000, "pass word");
    const std::string second = RecoveryBackupService::encode(messy, 1000, "pass word");
    EXPECT_EQ(outcomeOf(RecoveryBackupService{}, first, "pass word"), kGoldenPhrase);
    EXPECT_EQ(outcomeOf(RecoveryBackupService{}, second, "pass word"), kGoldenPhrase);

    const auto a = nlohmann::json::parse(first), b = nlohmann::json::parse(second);
    // A new salt gives new keys, and with the new nonce a new keystream, so the ciphertext and the
    // mac have to change along with them.
    for (const char* member : {"salt", "nonce", "ciphertext", "mac"}) EXPECT_NE(a[member], b[member]) << member;
    // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes make 6 groups and 24
    // characters, and the 32 bytes of the mac make 11 groups and 44.
    EXPECT_EQ(a["salt"].get<std::string>().size(), 24u);
    EXPECT_EQ(a["nonce"].get<std::string>().size(), 24u);
    EXPECT_EQ(a["mac"].get<std::string>().size(), 44u);
    BackupBytes ciphertext;
    ASSERT_TRUE(detail::fromBase64(a["ciphertext"].get<std::string>(), ciphertext));
    // The cipher is a plain XOR with no padding, so the ciphertext is as long as the normalised
    // phrase.
    EXPECT_EQ(ciphertext.size(), kGoldenPhrase.size());
    EXPECT_EQ(a["iterations"], 1000);
}

TEST(RecoveryBackupCodec, writesTheServiceCount) {
    const RecoveryBackupService service;
    EXPECT_EQ(service.iterations(), 120000);
    const std::string file = RecoveryBackupService::encode(kGoldenPhrase, service.iterations(), kGoldenPassword);
    // Matching a piece of the raw text, not a parsed value, also pins the member order, the lack
    // of blanks and the count being written as a plain integer.
    EXPECT_NE(file.find("\"kdf\":\"pbkdf2-hmac-sha256\",\"iterations\":120000,\"salt\":"), std::string::npos);
    EXPECT_EQ(outcomeOf(service, file), kGoldenPhrase);
}

TEST(RecoveryBackupCodec, refusesAnEmptyPhrase) {
    try {
        // List numbers and dashes hold no words, so nothing is left after normalising. The check
        // has to look at the normalised phrase, since the raw text is not empty.
        RecoveryBackupService::encode(" 1. 2. -- ", 1000, kGoldenPassword);
        // Without this line the test would pass when encode() does not throw at all.
        FAIL() << "encoded an empty phrase";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), "Recovery phrase is empty");
    }
}

TEST(RecoveryBackupCodec, theExactPasswordOpensTheFile) {
    const std::string golden = readTestData("recovery_backup_golden.zelvobak");
    const RecoveryBackupService service;
    EXPECT_EQ(outcomeOf(service, golden, "correct horse battery"), kGoldenPhrase);
    // One changed capital and one blank at either end are each enough to refuse. The codec takes
    // the password as given; trimming belongs to the transfer layer, which does it before calling
    // the codec.
    for (const char* wrong : {"correct horse batterY", "correct horse battery ", " correct horse battery", ""})
        EXPECT_EQ(outcomeOf(service, golden, wrong), "password error") << '"' << wrong << '"';
}

// A damaged copy of the golden file and what reading it gives.
struct Damage {
    // Printed when the case fails, as the table is walked in one loop.
    const char* what;
    // Takes the golden text by value and returns the damaged copy, so the cases cannot affect each
    // other.
    std::function<std::string(std::string)> apply;
    // Written in the form outcomeOf returns, so both can be compared as strings.
    std::string outcome;
};

// Replaces the first `from` in the text (which must be there).
std::function<std::string(std::string)> replace(std::string from, std::string to) {
    // The strings are captured by value because the function is kept in the damage table and
    // called after replace() has returned.
    return [from, to](std::string text) {
        const auto at = text.find(from);
        // If the golden file changed and no longer held the text, the edit would do nothing.
        // Throwing tells that apart from a decoder that accepts damage.
        if (at == std::string::npos) throw std::logic_error("fixture lacks " + from);
        return text.replace(at, from.size(), to);
    };
}

// Sets (or with a null value removes) one member, keeping the others in their order.
std::function<std::string(std::string)> member(std::string name, nlohmann::ordered_json value) {
    return [name, value](std::string text) {
        auto doc = nlohmann::ordered_json::parse(text);
        // Only the discarded marker kRemoved removes a member. A nullptr is written out as JSON
        // null, which lets the table test a missing count and a null count as separate cases.
        if (value.is_discarded()) {
            doc.erase(name);
        } else {
            // An existing name keeps its place; a new one, such as "comment", is added at the end.
            doc[name] = value;
        }
        return doc.dump();
    };
}
// Parsed JSON text gives no value of this type, so the marker cannot be confused with a value that
// a case wants to write.
const nlohmann::ordered_json kRemoved = nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);

// The base64 of `bytes` bytes counting up from 0.
std::string base64Of(std::size_t bytes) { return detail::toBase64(range(0, bytes)); }

// The base64 member `name` with one bit of its byte `index` flipped.
std::function<std::string(std::string)> flipByte(std::string name, std::size_t index) {
    return [name, index](std::string text) {
        auto doc = nlohmann::ordered_json::parse(text);
        BackupBytes bytes;
        if (!detail::fromBase64(doc[name].get<std::string>(), bytes)) throw std::logic_error("fixture");
        // The flip is made on the decoded bytes, which keeps the base64 valid and the length
        // unchanged. The damage therefore gets past the encoding and length checks and is caught
        // by the tag. at() throws if the index lies outside the member.
        bytes.at(index) ^= 0x01;
        doc[name] = detail::toBase64(bytes);
        return doc.dump();
    };
}

TEST(RecoveryBackupCodec, eachDamageGivesItsError) {
    // The schema has to match exactly, down to a trailing blank, and a document that is not an
    // object gets the same answer.
    const std::string unsupported = "format error: Unsupported recovery backup";
    // Covers members that are missing, null or empty, a count of zero or below, and a salt or
    // nonce under 16 bytes. A member of the wrong JSON type gets a message naming it instead.
    const std::string invalid = "format error: Invalid recovery backup";
    // The number's notation decides, not its value: 1000.0 and 1e3 equal 1000 and are still
    // refused. Those cases edit the raw text because parsing and dumping 1e3 would write it back
    // as 1000.0.
    const std::string notInteger = "format error: Recovery backup member \"iterations\" is not an integer";
    // A tag that does not match looks the same whether the password is wrong or the file was
    // changed, so both give this error. It also applies to a mac of 31 bytes, and to a 32-byte
    // salt, which passes the length check but leads to other keys.
    const std::string password = "password error";
    const std::vector<Damage> damages{
        {"an array", [](std::string) { return std::string("[1,2]"); }, unsupported},
        {"a later schema", member("schema", "zelvo-seed-backup/v2"), unsupported},
        {"no schema", member("schema", kRemoved), unsupported},
        {"a schema that is not a string", member("schema", 1), unsupported},
        {"a schema with a blank", member("schema", "zelvo-seed-backup/v1 "), unsupported},
        {"a count with a fraction", replace("\"iterations\":1000", "\"iterations\":1000.0"), notInteger},
        {"a count with an exponent", replace("\"iterations\":1000", "\"iterations\":1e3"), notInteger},
        {"a count with a capital exponent", replace("\"iterations\":1000", "\"iterations\":1E3"), notInteger},
        {"a count as a string", member("iterations", "1000"), notInteger},
        {"a count as a boolean", member("iterations", true), notInteger},
        {"a count of 0", member("iterations", 0), invalid},
        {"a negative count", member("iterations", -1000), invalid},
        {"no count", member("iterations", kRemoved), invalid},
        {"a null count", member("iterations", nullptr), invalid},
        {"a salt that is not a string", member("salt", 16), "format error: Recovery backup member \"salt\" is not a string"},
        {"a salt without padding", member("salt", "AAECAwQFBgcICQoLDA0ODw"),
         "format error: Recovery backup member \"salt\" is not valid base64"},
        {"a nonce in the URL alphabet", member("nonce", "oKGio6SlpqeoqaqrrK2ur-=="),
         "format error: Recovery backup member \"nonce\" is not valid base64"},
        {"a ciphertext with a line break", replace("\"ciphertext\":\"HYFf", "\"ciphertext\":\"HY\\nFf"),
         "format error: Recovery backup member \"ciphertext\" is not valid base64"},
        {"a mac that is an array", member("mac", nlohmann::ordered_json::array()),
         "format error: Recovery backup member \"mac\" is not a string"},
        {"a salt of 15 bytes", member("salt", base64Of(15)), invalid},
        {"a nonce of 15 bytes", member("nonce", base64Of(15)), invalid},
        {"no nonce", member("nonce", kRemoved), invalid},
        {"an empty ciphertext", member("ciphertext", ""), invalid},
        {"a null mac", member("mac", nullptr), invalid},
        {"no mac", member("mac", kRemoved), invalid},
        {"a mac of 31 bytes", member("mac", base64Of(31)), password},
        {"a changed mac", flipByte("mac", 31), password},
        {"a changed salt", flipByte("salt", 0), password},
        {"a changed nonce", flipByte("nonce", 15), password},
        {"a changed ciphertext", flipByte("ciphertext", 40), password},
        {"a changed count", member("iterations", 1001), password},
        {"a longer salt", member("salt", base64Of(32)), password},
        // The count is checked before the byte members' lengths are, but after their encoding.
        {"a fraction and bad base64", [](std::string text) {
             // The count is edited first; member() then parses and dumps the text, which keeps
             // 1000.5 as it is. With both damages present the count's error is the one given, so
             // its type is checked before the salt's encoding is reported.
             return member("salt", "!")(replace("\"iterations\":1000", "\"iterations\":1000.5")(text));
         }, notInteger},
    };
    const std::string golden = readTestData("recovery_backup_golden.zelvobak");
    const RecoveryBackupService service;
    for (const auto& damage : damages) EXPECT_EQ(outcomeOf(service, damage.apply(golden)), damage.outcome) << damage.what;
}

TEST(RecoveryBackupCodec, malformedJsonGivesTheParserError) {
    const RecoveryBackupService service;
    // No text at all, an object left open, a comma before the closing brace, and a byte that is
    // not UTF-8 inside a string.
    for (const std::string text : {"", "{", "{\"schema\":\"zelvo-seed-backup/v1\",}", "{\"a\":\"\xff\"}"}) {
        const std::string outcome = outcomeOf(service, text);
        // rfind from position 0 tests for a prefix. The rest of the message holds the parser's
        // error number and position, which differ from case to case.
        EXPECT_EQ(outcome.rfind("format error: [json.exception.parse_error", 0), 0u) << text << " gave " << outcome;
    }
}

TEST(RecoveryBackupCodec, readerIgnoresKdfUnknownMembersAndBlanks) {
    const std::string golden = readTestData("recovery_backup_golden.zelvobak");
    const RecoveryBackupService service;
    // The kdf member is neither read nor part of the tag's input, so even a number in its place
    // changes nothing.
    EXPECT_EQ(outcomeOf(service, member("kdf", "scrypt")(golden)), kGoldenPhrase);
    EXPECT_EQ(outcomeOf(service, member("kdf", 7)(golden)), kGoldenPhrase);
    // The tag covers the decoded values and not the JSON text, so added members and another layout
    // leave it valid.
    EXPECT_EQ(outcomeOf(service, member("comment", "saved on my laptop")(golden)), kGoldenPhrase);
    EXPECT_EQ(outcomeOf(service, " \n" + golden + "\n"), kGoldenPhrase);
}

TEST(RecoveryBackupCodec, phraseChecksAfterTheTag) {
    const RecoveryBackupService service;
    // sealRaw skips the encoder's normalising, so these texts reach the decoder just as written.
    // The tag is valid, which means the errors below come from the phrase checks and not from the
    // password.
    const auto seal = [](const std::string& plaintext) {
        return sealRaw(BackupBytes(plaintext.begin(), plaintext.end()), 100, kGoldenPassword);
    };
    // Eleven words, one fewer than a phrase needs.
    EXPECT_EQ(outcomeOf(service, seal("abandon ability able about above absent absorb abstract absurd abuse access")),
              "format error: Invalid recovery phrase");
    // Thirteen words are cut to the last twelve; words outside the list are not refused here.
    EXPECT_EQ(outcomeOf(service, seal("zoo " + kGoldenPhrase)), kGoldenPhrase);
    // The decoder normalises too: the numbers, capitals and line break are gone from the result,
    // while the unknown word stays.
    EXPECT_EQ(outcomeOf(service, seal("1. Abandon\n2. Ability able about above absent absorb abstract absurd abuse "
                                      "access notaword")),
              "abandon ability able about above absent absorb abstract absurd abuse access notaword");
    // Bytes that are not UTF-8, an overlong "a" and an encoded surrogate.
    for (const std::string& bad : {kGoldenPhrase + "\xff", "\xc1\xa1" + kGoldenPhrase, kGoldenPhrase + "\xed\xa0\x80"})
        EXPECT_EQ(outcomeOf(service, seal(bad)), "format error: Recovery phrase is not valid UTF-8");
}

TEST(RecoveryBackupCodec, readerRefusesCountsAboveItsBound) {
    const std::string golden = readTestData("recovery_backup_golden.zelvobak");  // 1000 iterations
    // The second argument is the highest count the reader accepts, and it is inclusive: 1000
    // passes a bound of 1000 and fails one of 999.
    EXPECT_EQ(outcomeOf(RecoveryBackupService(1000, 1000), golden), kGoldenPhrase);
    EXPECT_EQ(outcomeOf(RecoveryBackupService(1000, 999), golden), "format error: Invalid recovery backup");

    // The default bound: far above the written count, refused at once as a damaged file.
    const RecoveryBackupService service;
    EXPECT_EQ(service.maxReadIterations(), 1200000);
    // The first count is one above the bound. The last two are the largest 32-bit and 64-bit
    // unsigned values, which would turn into -1 if narrowed to a signed 32-bit integer, so the
    // bound has to be applied to the full value.
    for (const std::string count : {"1200001", "2000000000", "4294967295", "18446744073709551615"})
        EXPECT_EQ(outcomeOf(service, replace("\"iterations\":1000", "\"iterations\":" + count)(golden)),
                  "format error: Invalid recovery backup")
            << count;
    // 2^32 + 1000 has the low 32 bits the tag covers: without the bound it would pass for 1000.
    EXPECT_EQ(outcomeOf(service, member("iterations", (std::uint64_t{1} << 32) + 1000)(golden)),
              "format error: Invalid recovery backup");
}

TEST(RecoveryBackupCodec, base64IsStandardWithPadding) {
    struct Case {
        std::string text;
        bool valid;
        // Looked at only when the text is valid.
        std::string bytes;
    };
    // "+/+/" uses both characters in which the standard alphabet differs from the URL one, and
    // "-_-_" is its URL spelling. The refused texts have missing, surplus or misplaced padding, or
    // a blank or line break.
    for (const Case& c : std::vector<Case>{{"", true, ""},
                                           {"Zg==", true, "f"},
                                           {"Zm8=", true, "fo"},
                                           {"Zm9v", true, "foo"},
                                           {"+/+/", true, "\xfb\xff\xbf"},
                                           {"Zg", false, ""},
                                           {"Zg=", false, ""},
                                           {"Z===", false, ""},
                                           {"====", false, ""},
                                           {"Zg==Zg==", false, ""},
                                           {"Zm=v", false, ""},
                                           {"Zm9v\n", false, ""},
                                           {"Zm9 ", false, ""},
                                           {"-_-_", false, ""}}) {
        BackupBytes out;
        EXPECT_EQ(detail::fromBase64(c.text, out), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
            // Encoding the bytes again has to give the same text, which checks the padding written
            // by toBase64 for one, two and three bytes in the last group.
            EXPECT_EQ(detail::toBase64(out), c.text);
        }
    }
}

}  // namespace
}  // namespace zelvo
