// The known-answer files of the recovery backup tests (made by tests/app/account/data/
// make_recovery_backup_vectors.py) and what they hold.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zelvo::testing::backup {

// recovery_backup_golden.zelvobak seals this phrase under this password, 1000 iterations, salt 00..0f
// and nonce a0..af.
inline const std::string kGoldenPhrase =
    "abandon ability able about above absent absorb abstract absurd abuse access accident";
inline const std::string kGoldenPassword = "correct horse battery";

inline std::string testDataPath(const std::string& name) {
    return std::string(ZELVO_TESTS_DIR) + "/app/account/data/" + name;
}

inline std::string readTestData(const std::string& name) {
    std::ifstream in(testDataPath(name), std::ios::binary);
    if (!in) throw std::runtime_error("missing test data " + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zelvo::testing::backup
