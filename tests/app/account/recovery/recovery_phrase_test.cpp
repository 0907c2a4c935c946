// The recovery phrase: its normal form (which the backup file seals and the sign-in sends), the word
// list, validity, the numbered display form, and the generator's draws.
#include "app/account/recovery/recovery_phrase.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "app/account/recovery/recovery_phrase_generator.h"
#include "app/account/recovery/recovery_word_list.h"
#include "engine/core/text.h"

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

TEST(RecoveryPhrase, wordListIsTheFirst1024StandardWordsWithDistinctPrefixes) {
    const auto& words = recoveryWordList();
    EXPECT_EQ(words.front(), "abandon");
    EXPECT_EQ(words[1], "ability");
    EXPECT_EQ(words[651], "fabric") << "the order of the standard list";
    EXPECT_EQ(words.back(), "lend");
    std::set<std::string> prefixes;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        EXPECT_GE(word.size(), 3u) << word;
        EXPECT_LE(word.size(), 8u) << word;
        EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos) << word;
        if (i > 0) EXPECT_LT(words[i - 1], word) << "sorted";
        prefixes.insert(std::string(word.substr(0, 4)));
    }
    EXPECT_EQ(prefixes.size(), words.size()) << "no two words share their first four letters";
}

TEST(RecoveryPhrase, validityWantsTwelveListedWordsWhateverTheirCase) {
    const std::string twelve = "abandon ability able about above absent absorb abstract absurd abuse access accident";
    struct Case {
        std::string phrase;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{
             {twelve, true},
             {"  ABANDON Ability able about above absent absorb abstract absurd abuse access accident\n", true},
             {"abandon\tability able about above absent\nabsorb abstract absurd abuse access  accident", true},
             {"lend lend lend lend lend lend lend lend lend lend lend lend", true},  // words may repeat
             {"abandon ability able about above absent absorb abstract absurd abuse access", false},
             {twelve + " zoo", false},
             // "zoo" is the last standard word, beyond the first 1024.
             {"abandon ability able about above absent absorb abstract absurd abuse access zoo", false},
             {"abandon ability able about above absent absorb abstract absurd abuse access accident,", false},
             {"", false},
         })
        EXPECT_EQ(isValidRecoveryPhrase(c.phrase), c.valid) << c.phrase;
    EXPECT_TRUE(isRecoveryWord(" LEND "));
    EXPECT_FALSE(isRecoveryWord("length"));
}

TEST(RecoveryPhrase, numberedFormPairsTheNormalisedWords) {
    struct Case {
        std::string input, numbered;
    };
    for (const Case& c : std::vector<Case>{
             {"abandon ability able about above absent absorb abstract absurd abuse access accident",
              "1. abandon  2. ability\n3. able  4. about\n5. above  6. absent\n7. absorb  8. abstract\n"
              "9. absurd  10. abuse\n11. access  12. accident"},
             {"Able, ABOUT; above", "1. able  2. about\n3. above"},
             {"able", "1. able"},
             // No words: the number alone, which is not an empty text.
             {"", "1. "},
             {" 42 ", "1. "},
         })
        EXPECT_EQ(formatRecoveryPhraseNumbered(c.input), c.numbered) << c.input;
    // The numbered form normalises back to the phrase: what is copied pastes back.
    const std::string phrase = "lend able lend zoo";
    EXPECT_EQ(normalizeRecoveryPhrase(formatRecoveryPhraseNumbered(phrase)), phrase);
}

TEST(RecoveryPhraseGenerator, everyTwoByteDrawMapsOntoTheListEvenly) {
    // A source whose byte stream is every 16-bit value once, in order: each word must come up as
    // often as any other (64 times, a few 65 where the stream starts over).
    std::uint32_t position = 0;
    RecoveryPhraseGenerator generator([&position](std::span<std::uint8_t> bytes) {
        for (auto& byte : bytes) {
            const std::uint32_t value = (position / 2) & 0xffff;
            byte = static_cast<std::uint8_t>(position % 2 == 0 ? value >> 8 : value & 0xff);
            ++position;
        }
    });
    std::map<std::string, int> counts;
    for (int i = 0; i < 65536 / 12 + 1; ++i) {
        const std::string phrase = generator.generateRecoveryPhrase();
        for (std::string_view word : split(phrase, ' ')) counts[std::string(word)]++;
    }
    ASSERT_EQ(counts.size(), kRecoveryWordCount);
    for (const auto& [word, count] : counts) EXPECT_NEAR(count, 64, 1) << word;
}

TEST(RecoveryPhraseGenerator, secureDrawsUseAllWordsUniformly) {
    RecoveryPhraseGenerator generator;
    constexpr int kPhrases = 20000;
    std::array<int, kRecoveryWordCount> counts{};
    std::map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < kRecoveryWordCount; ++i) index[recoveryWordList()[i]] = i;
    std::set<std::string> phrases;
    for (int n = 0; n < kPhrases; ++n) {
        const std::string phrase = generator.generateRecoveryPhrase();
        ASSERT_TRUE(isValidRecoveryPhrase(phrase)) << phrase;
        EXPECT_EQ(normalizeRecoveryPhrase(phrase), phrase);
        phrases.insert(phrase);
        for (std::string_view word : split(phrase, ' ')) counts[index.at(word)]++;
    }
    EXPECT_EQ(phrases.size(), std::size_t(kPhrases)) << "120 bits: no phrase repeats";
    // Chi-square against the uniform distribution: 1023 degrees of freedom (mean 1023, deviation
    // about 45). A bias of a few per cent, or a word never drawn, lands far above the bound; a fair
    // source stays below it except once in far more runs than this suite will ever see.
    const double expected = 12.0 * kPhrases / kRecoveryWordCount;
    double chiSquare = 0;
    for (int count : counts) {
        EXPECT_GT(count, 0);
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(chiSquare, 1023 + 7 * std::sqrt(2.0 * 1023)) << chiSquare;
    EXPECT_GT(chiSquare, 1023 - 7 * std::sqrt(2.0 * 1023)) << "too even to be random: " << chiSquare;
}

}  // namespace
}  // namespace zelvo
