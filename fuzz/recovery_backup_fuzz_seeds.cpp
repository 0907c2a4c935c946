// Writes valid recovery backups (1 to 16 iterations, the fuzz target's password) and a few near misses
// as the first corpus of recovery_backup_fuzz.
#include <fstream>
#include <string>
#include <vector>

#include "app/account/backup/recovery_backup.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string password = "fuzz password";
    const std::string phrase = "abandon ability able about above absent absorb abstract absurd abuse access accident";
    std::vector<std::string> seeds;
    for (int iterations : {1, 2, 7, 16}) seeds.push_back(zelvo::RecoveryBackupService::encode(phrase, iterations, password));
    seeds.push_back(zelvo::RecoveryBackupService::encode("lend lend lend", 3, password));  // too few words
    seeds.push_back(zelvo::RecoveryBackupService::encode(phrase, 3, "another password"));  // tag mismatch
    seeds.push_back(R"({"schema":"zelvo-seed-backup/v1","iterations":1.0e0,"salt":null,"nonce":"","mac":[]})");
    int n = 0;
    for (const auto& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary) << seed;
    return 0;
}
