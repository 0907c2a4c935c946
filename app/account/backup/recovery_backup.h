// The encrypted recovery backup file: a recovery phrase sealed with a password of the user's choice.
//
// The file is one compact JSON object in UTF-8, its members written in this order:
//
//   {"schema":"zelvo-seed-backup/v1","kdf":"pbkdf2-hmac-sha256","iterations":120000,
//    "salt":"<16 bytes>","nonce":"<16 bytes>","ciphertext":"<phrase bytes>","mac":"<32 bytes>"}
//
// (byte members in standard base64 with padding). PBKDF2-HMAC-SHA256 turns the password and salt into
// 64 bytes: an encryption key (bytes 0-31) and a MAC key (bytes 32-63). The phrase is XORed with an
// HMAC-SHA256 keystream in counter mode, then the schema, the iteration count, salt, nonce and
// ciphertext are authenticated with HMAC-SHA256 (encrypt-then-MAC; `kdf` is not covered).
//
// The reader fails before decrypting anything when the tag does not match, and a wrong password and an
// altered file give the same RecoveryBackupPasswordError. Other faults are FormatErrors whose messages
// are for logs, never for the user.
//
// Deriving the keys costs 2 x iterations HMAC computations (about a quarter of a second at 120000), so
// App runs encode and decode on a worker (app/account/backup/recovery_backup_worker.h). The reader
// refuses counts above the service's bound, so a crafted file cannot keep a worker busy for hours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/errors.h"

namespace zelvo {

using BackupBytes = std::vector<std::uint8_t>;

inline constexpr std::string_view kRecoveryBackupSchema = "zelvo-seed-backup/v1";
inline constexpr std::string_view kRecoveryBackupKdf = "pbkdf2-hmac-sha256";
// The name the save panel suggests.
inline constexpr std::string_view kRecoveryBackupFileName = "zelvo-vpn-recovery.zelvobak";
// A backup is a few hundred bytes; anything larger is not one and is refused before it is read whole.
inline constexpr std::size_t kRecoveryBackupMaxFileSize = 64 * 1024;

// The tag did not match: a wrong password, or a file altered or damaged after it was written.
class RecoveryBackupPasswordError : public Error {
public:
    RecoveryBackupPasswordError() : Error("wrong password or damaged recovery backup") {}
    std::string typeName() const override { return "RecoveryBackupPasswordError"; }
    std::string textForm() const override { return "RecoveryBackupPasswordError"; }
};

// Encodes and decodes backup files. An immutable value: every call derives its keys anew and keeps
// nothing of a phrase or a file after it returns.
class RecoveryBackupService {
public:
    // The count every file this program writes carries.
    static constexpr int kIterations = 120000;
    // The largest count the reader accepts: far above what is written here, far below what would keep
    // the reader busy for more than a few seconds.
    static constexpr int kMaxReadIterations = 10 * kIterations;

    constexpr RecoveryBackupService() = default;
    // Tests and the fuzz target lower the bound to keep each derivation cheap.
    constexpr RecoveryBackupService(int iterations, int maxReadIterations)
        : iterations_(iterations), maxReadIterations_(maxReadIterations) {}

    int iterations() const { return iterations_; }
    int maxReadIterations() const { return maxReadIterations_; }

    // The backup of `phrase` (normalised first) under `password`, used exactly as given (the caller
    // trims it). FormatError "Recovery phrase is empty" when nothing of the phrase is left; fresh
    // random salt and nonce on every call. `iterations` must be positive.
    static std::string encode(std::string_view phrase, int iterations, std::string_view password);

    // The normalised phrase sealed in `text`. Fails with RecoveryBackupPasswordError when the tag does
    // not match, and otherwise with a FormatError:
    //   the JSON parser's message               text that is not JSON
    //   "Unsupported recovery backup"           not an object, or another schema
    //   "... is not an integer"                 `iterations` of another type, a fraction included
    //   "... is not a string" / "... base64"    a byte member of another type or badly encoded
    //   "Invalid recovery backup"               a count not above 0 or above maxReadIterations, salt
    //                                           or nonce under 16 bytes, empty ciphertext or mac
    //   "Recovery phrase is not valid UTF-8"    (after a matching tag)
    //   "Invalid recovery phrase"               the phrase has not exactly 12 words
    std::string decode(std::string_view text, std::string_view password) const;

private:
    int iterations_ = kIterations;
    int maxReadIterations_ = kMaxReadIterations;
};

// The text of a backup file, read whole only when it is a regular file of at most
// kRecoveryBackupMaxFileSize bytes: FormatError "Recovery backup file is too large" otherwise (the
// reading stops after one byte past the bound, so a file that grows while it is read is refused too),
// "Recovery backup is not a file" for folders, pipes and devices; std::filesystem::filesystem_error
// when it cannot be read.
std::string readRecoveryBackupFile(const std::filesystem::path& path);

// The parts of the construction, exposed for tests with known answers.

// PBKDF2-HMAC-SHA256 of `password` (UTF-8) and `salt` with `iterations` (at least 1) rounds: 64 bytes.
BackupBytes deriveBackupKeys(std::string_view password, const BackupBytes& salt, int iterations);
// `data` XORed with HMAC-SHA256(key, nonce || counter as 4 bytes big-endian), counter from 0.
// Encrypts and decrypts.
BackupBytes backupKeystreamXor(const BackupBytes& data, const BackupBytes& key, const BackupBytes& nonce);
// The bytes the tag covers: the schema text, the count's low 32 bits big-endian, salt, nonce, ciphertext.
BackupBytes backupMacInput(std::uint64_t iterations, const BackupBytes& salt, const BackupBytes& nonce,
                           const BackupBytes& ciphertext);
// Equal lengths and equal bytes, in time that depends only on the lengths.
bool constantTimeEquals(const BackupBytes& a, const BackupBytes& b);
// 16 bytes from the system's secure random source (StateError when it fails).
BackupBytes randomBytes16();

namespace detail {
// encode with a given salt and nonce, so that a file can be compared with one made independently.
std::string encodeRecoveryBackup(std::string_view phrase, int iterations, std::string_view password,
                                 const BackupBytes& salt, const BackupBytes& nonce);
// Standard base64 with padding; the decoder refuses any other character, a missing or misplaced "=",
// and a length that is not a multiple of 4 (returning false).
std::string toBase64(const BackupBytes& bytes);
bool fromBase64(std::string_view text, BackupBytes& out);
}  // namespace detail

}  // namespace zelvo
