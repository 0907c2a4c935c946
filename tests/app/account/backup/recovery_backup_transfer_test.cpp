// Export and import through the file dialogs of the platform seam (its fake), with real files in a
// temporary folder: what the dialogs are asked, the password rule, what is written and read, and the
// error of each failure.
#include <filesystem>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/account/backup/recovery_backup_transfer.h"
#include "engine/core/app_context.h"
#include "testing/platform_fakes/platform_fakes.h"
#include "tests/app/account/backup/recovery_backup_test_files.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;
using testing::backup::kGoldenPassword;
using testing::backup::kGoldenPhrase;
using testing::backup::readTestData;

// Cheap derivations; the reader's bound stays ten times the written count as in the program.
const RecoveryBackupService kFastService(1000, 10000);

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and a
// fake that has no queued answers and no recorded requests.
class RecoveryBackupTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs = std::make_shared<testing::FakeFileDialogs>();
        auto context = std::make_shared<AppContext>();
        // The same fake is installed in the context and kept in the fixture. A transfer made with
        // fromContext therefore asks the dialogs that the test queues answers on and inspects.
        context->fileDialogs = dialogs;
        AppContext::install(context);
    }

    // Only builds the path; nothing is created, so it also serves for files that must not exist
    // yet.
    std::string pathOf(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    std::string write(const std::string& name, const std::string& content) const {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the path is returned.
        std::ofstream(pathOf(name), std::ios::binary) << content;
        return pathOf(name);
    }
    // A file that cannot be opened reads as an empty string here, unlike readTestData, which
    // throws.
    static std::string contentOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::optional<std::string> importFrom(const std::string& path, const QString& password) {
        // The answer has to be queued before the import runs, because a dialog without a queued
        // answer counts as cancelled.
        dialogs->openAnswers.push_back(path);
        return runTask(RecoveryBackupTransfer(dialogs, kFastService).importBackup(password));
    }

    // The folder and whatever is in it are deleted when the fixture is destroyed.
    QTemporaryDir dir;
    std::shared_ptr<testing::FakeFileDialogs> dialogs;
};

TEST_F(RecoveryBackupTransferTest, exportedFileOpensWithTheTrimmedPassword) {
    // The chosen path is used as it is: no extension is added to it.
    const std::string path = pathOf("my backup");
    dialogs->saveAnswers.push_back(path);
    // Takes the dialogs from the installed context, where most other tests hand them over
    // directly.
    const RecoveryBackupTransfer transfer = RecoveryBackupTransfer::fromContext(kFastService);
    const RecoveryBackupSaved saved =
        runTask(transfer.exportBackup("  pass word  ", " 1. Abandon 2. ABILITY able about above absent\n"
                                                      "absorb abstract absurd abuse access accident"));
    EXPECT_EQ(saved.path, path);
    ASSERT_EQ(dialogs->saveRequests.size(), 1u);
    EXPECT_EQ(dialogs->saveRequests[0].suggestedName, "zelvo-vpn-recovery.zelvobak");
    EXPECT_EQ(dialogs->saveRequests[0].nameFilter, "") << "the save dialog offers no type";

    const std::string text = contentOf(path);
    // Decoding with the service directly goes around the transfer's trimming, so these two checks
    // show which password the file was really sealed with.
    EXPECT_EQ(kFastService.decode(text, "pass word"), kGoldenPhrase) << "the blanks around it are not the password";
    EXPECT_THROW(kFastService.decode(text, "  pass word  "), RecoveryBackupPasswordError);
    EXPECT_NE(text.find("\"iterations\":1000,"), std::string::npos) << "the service's count is written";

    // A tab and a line break are trimmed on import as well, so the password need not be typed with
    // the same outer blanks as on export.
    EXPECT_EQ(importFrom(path, "\tpass word\n"), kGoldenPhrase);
    ASSERT_EQ(dialogs->openRequests.size(), 1u);
    EXPECT_EQ(dialogs->openRequests[0].nameFilter, "Zelvo encrypted recovery backup (*.zelvobak *.json)");
}

TEST_F(RecoveryBackupTransferTest, passwordCountsTrimmedInUtf16Units) {
    struct Case {
        QString typed;
        // The trimmed password, or nothing when fewer than eight UTF-16 units are left after
        // trimming.
        std::optional<QString> accepted;
    };
    const Case cases[] = {
        {"1234567", std::nullopt},
        {"   1234567   ", std::nullopt},
        {"\t1234567\n", std::nullopt},
        {QString::fromUtf8("\u00a01234567\u3000"), std::nullopt},  // Unicode blanks trim too
        {"12345678", "12345678"},
        {"  1234 678  ", "1234 678"},  // blanks inside count
        {QString::fromUtf8("\U0001F510\U0001F510\U0001F510\U0001F510"),  // four characters, eight units
         QString::fromUtf8("\U0001F510\U0001F510\U0001F510\U0001F510")},
        {QString::fromUtf8("\U0001F510\U0001F510\U0001F5101"), std::nullopt},  // seven units
    };
    for (const Case& c : cases) EXPECT_EQ(acceptedBackupPassword(c.typed), c.accepted) << c.typed.toStdString();
}

TEST_F(RecoveryBackupTransferTest, refusalsComeBeforeAnyDialog) {
    const RecoveryBackupTransfer transfer(dialogs, kFastService);
    try {
        // The password is long enough, so the phrase alone causes the refusal. Its list numbers
        // leave no words behind.
        runTask(transfer.exportBackup("long enough", " 1. 2. 3. "));
        FAIL() << "exported an empty phrase";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), "Recovery phrase is empty");
    }
    // Nine units as typed but five after trimming, so the length has to be checked on the trimmed
    // text.
    EXPECT_THROW(runTask(transfer.exportBackup("  short  ", kGoldenPhrase)), RecoveryBackupPasswordError);
    EXPECT_THROW(runTask(transfer.importBackup("  short  ")), RecoveryBackupPasswordError);
    // Checked after all three calls: nobody is asked to choose a file for an operation that is
    // already refused.
    EXPECT_TRUE(dialogs->saveRequests.empty());
    EXPECT_TRUE(dialogs->openRequests.empty());
}

TEST_F(RecoveryBackupTransferTest, cancelledDialogs) {
    const RecoveryBackupTransfer transfer(dialogs, kFastService);
    // No answer is queued, which the fake treats as a cancelled dialog. Export reports that with
    // an exception while import returns an empty optional, so callers have to handle the two
    // differently.
    EXPECT_THROW(runTask(transfer.exportBackup("long enough", kGoldenPhrase)), RecoveryBackupCancelled);
    EXPECT_EQ(dialogs->saveRequests.size(), 1u);
    EXPECT_EQ(runTask(transfer.importBackup("long enough")), std::nullopt);
    EXPECT_EQ(dialogs->openRequests.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path().toStdString())) << "nothing written";
}

TEST_F(RecoveryBackupTransferTest, exportReplacesTheWholeFile) {
    // An older, longer file at the chosen place: none of its bytes may stay behind the new text.
    const std::string path = write("old.zelvobak", std::string(4096, 'x'));
    dialogs->saveAnswers.push_back(path);
    runTask(RecoveryBackupTransfer(dialogs, kFastService).exportBackup("long enough", kGoldenPhrase));
    const std::string text = contentOf(path);
    // Looks for nine x in a row. Single ones may occur in the base64 of the new file, but a run
    // that long points to the old content.
    EXPECT_EQ(text.find('x' + std::string(8, 'x')), std::string::npos);
    // The JSON text ends with its closing brace, so a leftover tail of the longer file would
    // follow it.
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(kFastService.decode(text, "long enough"), kGoldenPhrase);
    // Counts the entries of the folder; the chosen file has to be the only one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left beside it";
}

// The file opens the account to whoever has the password: only its owner may read it, whatever the
// umask and whatever the mode of an older file it replaces.
TEST_F(RecoveryBackupTransferTest, theFileIsTheOwnersAloneWhateverTheUmask) {
    // The umask belongs to the whole process. Restoring it in a destructor also covers the early
    // return of a failed ASSERT, which would otherwise leave the later tests with the changed
    // mask.
    struct RestoreUmask {
        mode_t old;
        // umask(0) returns the previous mask, which is kept in old. With a mask of 0 the system
        // takes no permission away, so the 0600 expected below has to come from the export itself.
        ~RestoreUmask() { ::umask(old); }
    } const permissive{::umask(0)};
    struct Case {
        const char* name;
        std::string path;
    };
    const std::string older = write("older.zelvobak", "{}");
    // The mode is set explicitly so that the older file starts out readable by others; the export
    // has to narrow it and not carry it over.
    ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
    const Case cases[] = {{"a new file", pathOf("new.zelvobak")}, {"an older file others could read", older}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->saveAnswers.push_back(c.path);
        runTask(RecoveryBackupTransfer(dialogs, kFastService).exportBackup("long enough", kGoldenPhrase));
        struct stat info {};
        ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
        // sticky bits, so none of those may be set either.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(kFastService.decode(contentOf(c.path), "long enough"), kGoldenPhrase);
    }
}

TEST_F(RecoveryBackupTransferTest, exportToAnUnwritablePlaceIsAFileSystemError) {
    // Two answers for the two exports below: a file whose parent folder does not exist, and a path
    // that is itself a folder.
    dialogs->saveAnswers.push_back(pathOf("missing folder/backup.zelvobak"));
    dialogs->saveAnswers.push_back(dir.path().toStdString());  // a folder
    const RecoveryBackupTransfer transfer(dialogs, kFastService);
    EXPECT_THROW(runTask(transfer.exportBackup("long enough", kGoldenPhrase)), std::filesystem::filesystem_error);
    EXPECT_THROW(runTask(transfer.exportBackup("long enough", kGoldenPhrase)), std::filesystem::filesystem_error);
    // The failed export must not have removed the folder or put a file in its place.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path().toStdString()));
}

TEST_F(RecoveryBackupTransferTest, importFailures) {
    const std::string golden = write("golden.zelvobak", readTestData("recovery_backup_golden.zelvobak"));
    // The file opens with the right password first, so the failure on the next line can only come
    // from the changed password.
    EXPECT_EQ(importFrom(golden, QString::fromStdString(kGoldenPassword)), kGoldenPhrase);
    EXPECT_THROW(importFrom(golden, "correct horse battery!"), RecoveryBackupPasswordError);

    struct Case {
        std::string name;
        std::string content;
        // Left empty where any FormatError will do.
        std::string message;
    };
    // The second file is one byte over the limit and holds only blanks. The size message, in place
    // of a parser error, shows that the limit is applied before the text is parsed.
    const Case cases[] = {
        {"settings.json", R"({"theme":"dark"})", "Unsupported recovery backup"},
        {"huge.zelvobak", std::string(kRecoveryBackupMaxFileSize + 1, ' '), "Recovery backup file is too large"},
        {"empty.zelvobak", "", ""},  // the JSON parser's own message
    };
    for (const Case& c : cases) {
        try {
            importFrom(write(c.name, c.content), "long enough");
            // Unlike FAIL, this does not return, so the remaining cases still run.
            ADD_FAILURE() << c.name << " opened";
        } catch (const FormatError& e) {
            if (!c.message.empty()) EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }
    // Stands for a file that is gone by the time it is read: the dialog's answer names it, but it
    // was never created.
    EXPECT_THROW(importFrom(pathOf("gone.zelvobak"), "long enough"), std::filesystem::filesystem_error);
}

TEST_F(RecoveryBackupTransferTest, importDerivesTheKeysOffTheCallersThread) {
    const std::string path = write("golden.zelvobak", readTestData("recovery_backup_golden.zelvobak"));
    dialogs->openAnswers.push_back(path);
    // The transfer is a temporary that is destroyed at the end of this statement, while the task
    // finishes later. The task therefore has to hold what it needs and must not refer back to the
    // transfer.
    auto importing = RecoveryBackupTransfer(dialogs, kFastService).importBackup(QString::fromStdString(kGoldenPassword));
    // Has to be checked before runTask drives the task to its end. A result that is ready here
    // would mean that the reading and the key derivation had blocked the caller.
    EXPECT_FALSE(importing.isReady()) << "the file was opened on the caller's thread";
    EXPECT_EQ(runTask(std::move(importing)), kGoldenPhrase);
}

}  // namespace
}  // namespace zelvo
