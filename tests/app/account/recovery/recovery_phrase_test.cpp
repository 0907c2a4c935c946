// The normal form of a recovery phrase, which the backup file seals and the sign-in sends.
#include "app/account/recovery/recovery_phrase.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(RecoveryPhrase, normalisesAnyTextToItsLastTwelveLetterRuns) {
    const std::string twelve = "abandon ability able about above absent absorb abstract absurd abuse access accident";
    struct Case {
        std::string input, normalised;
    };
    for (const Case& c : std::vector<Case>{
             {"  Abandon ABILITY able about above absent absorb abstract absurd abuse access accident \n", twelve},
             {"1. abandon  2. ability\n3. able  4. about\n5. above  6. absent\n7. absorb  8. abstract\n"
              "9. absurd  10. abuse\n11. access  12. accident",
              twelve},
             {"zoo " + twelve, twelve},
             {"able-about7above", "able about above"},
             // Letters outside a-z separate, an accented one cuts its word in two.
             {"caf\xc3\xa9s \xd0\xbf\xd1\x80\xd0\xb8 na\xc3\xafve", "caf s na ve"},
             // Unicode lowering: the Kelvin sign is a "k", the dotted capital I an "i" and a mark.
             {"\xe2\x84\xaa" "ey \xc4\xb0" "tem", "key i tem"},
             // Bytes that are not UTF-8 separate; an overlong "A" is no letter.
             {"ab\xff" "cd\xe0\x81\x81" "ef", "ab cd ef"},
             {"", ""},
             {" 12 -- !? ", ""},
         })
        EXPECT_EQ(normalizeRecoveryPhrase(c.input), c.normalised) << c.input;
}

}  // namespace
}  // namespace zelvo
