// Reading a backup file: only regular files of at most 64 KiB are read, and never more than that.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/account/backup/recovery_backup.h"
#include "tests/app/account/backup/recovery_backup_test_files.h"

namespace zelvo {
namespace {

using testing::backup::kGoldenPassword;
using testing::backup::kGoldenPhrase;
using testing::backup::readTestData;

class RecoveryBackupFile : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& content) {
        const std::filesystem::path path = std::filesystem::path(dir_.path().toStdString()) / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path pathOf(const std::string& name) const {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }

    static std::string formatErrorOf(const std::filesystem::path& path) {
        try {
            readRecoveryBackupFile(path);
        } catch (const FormatError& e) {
            return e.message();
        }
        return "read";
    }

    QTemporaryDir dir_;
};

TEST_F(RecoveryBackupFile, readsAFileOfUpTo64KiB) {
    const std::string golden = readTestData("recovery_backup_golden.zelvobak");
    EXPECT_EQ(RecoveryBackupService{}.decode(readRecoveryBackupFile(write("small", golden)), kGoldenPassword),
              kGoldenPhrase);
    // Padded with blanks to exactly the bound it is still a valid backup.
    const std::string full = golden + std::string(kRecoveryBackupMaxFileSize - golden.size(), ' ');
    ASSERT_EQ(full.size(), 65536u);
    const std::string text = readRecoveryBackupFile(write("full", full));
    EXPECT_EQ(text, full);
    EXPECT_EQ(RecoveryBackupService{}.decode(text, kGoldenPassword), kGoldenPhrase);
    EXPECT_EQ(readRecoveryBackupFile(write("empty", "")), "");
}

TEST_F(RecoveryBackupFile, refusesALargerFileUnread) {
    const std::string golden = readTestData("recovery_backup_golden.zelvobak");
    EXPECT_EQ(formatErrorOf(write("over", golden + std::string(kRecoveryBackupMaxFileSize + 1 - golden.size(), ' '))),
              "Recovery backup file is too large");
    // Sparse: a file of a gigabyte that would take as much memory to read whole.
    const auto huge = write("huge", golden);
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
    EXPECT_EQ(formatErrorOf(huge), "Recovery backup file is too large");
}

TEST_F(RecoveryBackupFile, refusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(pathOf("pipe").c_str(), 0600), 0);
    // A pipe nobody writes to would block the open; an endless device would never end the read.
    for (const std::filesystem::path& path : {pathOf("pipe"), std::filesystem::path("/dev/zero"), pathOf("")})
        EXPECT_EQ(formatErrorOf(path), "Recovery backup is not a file") << path;
    // A link is followed to what it names.
    std::filesystem::create_symlink("/dev/zero", pathOf("link"));
    EXPECT_EQ(formatErrorOf(pathOf("link")), "Recovery backup is not a file");
}

TEST_F(RecoveryBackupFile, aMissingFileIsAFileSystemError) {
    EXPECT_THROW(readRecoveryBackupFile(pathOf("absent")), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace zelvo
