// Recovery backup files from the user's disk: any bytes must give a phrase, a FormatError or a
// RecoveryBackupPasswordError, never a crash. The reader's bound is lowered to 16 iterations so each
// input costs at most a few dozen HMACs; the seeds are files of 1 to 16 iterations sealed with the
// password below, so mutations reach the tag check, the decryption and the phrase checks. A count
// above 16 stops at the bound check, before any derivation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/account/backup/recovery_backup.h"
#include "app/account/recovery/recovery_phrase.h"
#include "engine/core/errors.h"

namespace zelvo::fuzz {
inline constexpr std::string_view kRecoveryBackupFuzzPassword = "fuzz password";
inline constexpr int kRecoveryBackupFuzzMaxIterations = 16;
}  // namespace zelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zelvo::RecoveryBackupService service(zelvo::fuzz::kRecoveryBackupFuzzMaxIterations,
                                                      zelvo::fuzz::kRecoveryBackupFuzzMaxIterations);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The normal form is what a pasted phrase goes through too.
    const std::string normalised = zelvo::normalizeRecoveryPhrase(text);
    if (zelvo::normalizeRecoveryPhrase(normalised) != normalised) __builtin_trap();
    try {
        const std::string phrase = service.decode(text, zelvo::fuzz::kRecoveryBackupFuzzPassword);
        // Whatever opens is twelve a-z words in normal form.
        if (zelvo::normalizeRecoveryPhrase(phrase) != phrase || std::count(phrase.begin(), phrase.end(), ' ') != 11)
            __builtin_trap();
    } catch (const zelvo::RecoveryBackupPasswordError&) {
    } catch (const zelvo::FormatError&) {
    }
    return 0;
}
