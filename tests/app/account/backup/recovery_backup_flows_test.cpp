// The export and import actions over a real window, offscreen, driven by keys and clicks: a small host
// page with the two buttons and a phrase field stands for a screen, the file dialogs are the platform
// seam's fake, the files are real. The password dialog's rule, `busy` over the file dialog, every
// message, and a host that goes away meanwhile.
#include <filesystem>
#include <fstream>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/account/backup/backup_password_dialog.h"
#include "app/account/backup/recovery_backup_flows.h"
#include "app/account/recovery/recovery_phrase.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/text_direction.h"
#include "tests/app/account/backup/recovery_backup_test_files.h"
#include "tests/app/account/backup/watched_file_dialogs.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::drainEvents;
using testing::spinUntil;
using testing::backup::kGoldenPhrase;
using WatchedDialogs = testing::backup::WatchedFileDialogs;

// Drives an export or import from the button click through the password dialog, the faked file
// dialog and real files to the final message. `open` builds the page in the window, `start` clicks
// a button and waits for the password dialog, and the test then types, confirms and spins until
// the action has settled. Answers for the file dialogs are queued before the step that asks for
// them. Messages land in a vector owned by the fixture, not the page, so they can still be checked
// once the page has been deleted.
const RecoveryBackupService kFastService(1000, 10000);
// Two numbers, mixed capitals and a line break around twelve words. An export followed by an
// import must turn this into the plain `kGoldenPhrase`.
const QString kNumberedPhrase = " 1. Abandon 2. ABILITY able about above absent\n"
                                "absorb abstract absurd abuse access accident";

// Equality covers the text and the error flag, so comparing vectors of these checks the number and
// order of the messages too.
struct Message {
    QString text;
    bool error;
    bool operator==(const Message&) const = default;
};

// A screen in small: the phrase, the two buttons (off while busy); the messages go to the test.
class HostPage : public QWidget {
public:
    HostPage(RecoveryBackupTransfer transfer, std::vector<Message>& sink, QWidget* parent)
        : QWidget(parent), messages(sink) {
        // The flows object is a child of the page and dies with it. The message callback captures
        // the sink and not the page, so calling it needs no living page; the sink has to outlive
        // both.
        flows = new RecoveryBackupFlows(
            {std::move(transfer), [&sink](const QString& text, bool error) { sink.push_back({text, error}); }},
            this);
        auto* layout = new QVBoxLayout(this);
        phrase = new QLineEdit(this);
        exportButton = new QPushButton("Export", this);
        importButton = new QPushButton("Import", this);
        layout->addWidget(phrase);
        layout->addWidget(exportButton);
        layout->addWidget(importButton);
        // The buttons follow `busyChanged` alone. They stay enabled while the password is being
        // asked, because the flows are not busy yet.
        QObject::connect(flows, &RecoveryBackupFlows::busyChanged, this, [this](bool busy) {
            exportButton->setEnabled(!busy);
            importButton->setEnabled(!busy);
        });
        QObject::connect(exportButton, &QPushButton::clicked, this, [this] {
            spawn(
                [this]() -> QCoro::Task<> {
                    // A local of the coroutine that turns null when the page is deleted. After the
                    // `co_await` it has to be tested before a member is read, since the page may
                    // be gone by then.
                    QPointer<HostPage> self(this);
                    auto exporting = flows->exportRecoveryBackup(this, phrase->text().toStdString(),
                                                                 [this](const RecoveryBackupSaved& saved) {
                                                                     savedPath = saved.path;
                                                                     // Notes how many messages had come when the result
                                                                     // was applied; 0 proves that the callback ran before
                                                                     // the message.
                                                                     messagesWhenApplied = messages.size();
                                                                 });
                    const auto saved = co_await std::move(exporting);
                    // A cancelled or failed export returns no value, so the comparison is skipped.
                    if (self && saved) EXPECT_EQ(savedPath, saved->path);
                },
                "HostPage.export");
        });
        QObject::connect(importButton, &QPushButton::clicked, this, [this] {
            spawn(
                [this]() -> QCoro::Task<> {
                    // Guards the page across the wait in the same way as in the export.
                    QPointer<HostPage> self(this);
                    // The words are in place before the message shows.
                    auto importing = flows->importRecoveryBackup(this, [this](const std::string& words) {
                        phrase->setText(QString::fromStdString(words));
                        messagesWhenApplied = messages.size();
                    });
                    const auto words = co_await std::move(importing);
                    // The words returned to the caller must equal those the callback put in the
                    // field.
                    if (self && words) EXPECT_EQ(phrase->text().toStdString(), *words);
                },
                "HostPage.import");
        });
    }

    RecoveryBackupFlows* flows;
    QLineEdit* phrase;
    QPushButton* exportButton;
    QPushButton* importButton;
    std::vector<Message>& messages;
    std::string savedPath;
    // Empty until a callback has run, so "applied before the first message" (0) differs from
    // "never applied".
    std::optional<std::size_t> messagesWhenApplied;
};

class RecoveryBackupFlowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        new QVBoxLayout(window.get());
        window->resize(800, 600);
        // Shared with the transfer that `open` builds, so the test can queue answers and read
        // requests while the flows use the same object.
        dialogs = std::make_shared<WatchedDialogs>();
    }
    void TearDown() override {
        // Deleting the window deletes the page in it, while `messages`, to which the page holds a
        // reference, still exists. Draining the events then lets pending deletions finish before
        // the next test.
        window.reset();
        drainEvents();
        // The direction set for Arabic would otherwise carry over to the next test; the window is
        // already gone, hence the null.
        applyLayoutDirection(nullptr, false);
    }
    void open(AppLanguage language, RecoveryBackupService service = kFastService) {
        // Language and direction are set before the page is created, so its widgets start out with
        // them. The window takes ownership of the page, and `host` merely points to it.
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
        host = new HostPage(RecoveryBackupTransfer(dialogs, service), messages, window.get());
        window->layout()->addWidget(host);
        window->show();
        // A fatal assertion in a helper ends the helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Looked up afresh on each call and null once the dialog is closed. `button`, `label`, `type`
    // and `pressReturn` use the result unchecked, so they need an open dialog.
    BackupPasswordDialogView* dialog() const { return window->findChild<BackupPasswordDialogView*>(); }
    QPushButton* button(const char* name) const { return dialog()->findChild<QPushButton*>(name); }
    QString label(const char* name) const { return dialog()->findChild<QLabel*>(name)->text(); }
    // Clicks `action` and waits for the password dialog.
    void start(QPushButton* action) {
        QTest::mouseClick(action, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->isVisible(); }));
    }
    // Adds to what the field already holds; a second password needs the field cleared first.
    void type(const QString& text) { QTest::keyClicks(dialog()->field(), text); }
    void pressReturn() { QTest::keyClick(dialog()->field(), Qt::Key_Return); }
    // True as soon as no dialog is open and nothing is busy, which also holds before an action
    // starts. Tests that expect a message therefore wait for the message as well.
    bool settled() const { return !dialog() && !host->flows->busy(); }
    // Runs a whole action with `password` confirmed by a click.
    void run(QPushButton* action, const QString& password) {
        start(action);
        type(password);
        QTest::mouseClick(button("confirm"), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return settled() && !messages.empty(); }, std::chrono::seconds(20)));
    }
    std::string pathOf(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    std::string write(const std::string& name, const std::string& content) const {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when its path is returned.
        std::ofstream(pathOf(name), std::ios::binary) << content;
        return pathOf(name);
    }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<WatchedDialogs> dialogs;
    std::vector<Message> messages;
    HostPage* host = nullptr;
};

TEST_F(RecoveryBackupFlowsTest, ExportThenImportFillsTheSameWords) {
    // The program's own count, once, end to end.
    open(AppLanguage::en, RecoveryBackupService{});
    host->phrase->setText(kNumberedPhrase);
    const std::string path = pathOf("zelvo-vpn-recovery.zelvobak");
    dialogs->saveAnswers.push_back(path);
    std::vector<bool> busyWhileOpen;
    // Filled by the hook that runs while a file dialog is open, one entry per dialog. The hook
    // stays installed, so the import later adds a second entry.
    dialogs->whileOpen = [&] {
        busyWhileOpen.push_back(host->flows->busy() && !host->exportButton->isEnabled() &&
                                !host->importButton->isEnabled());
    };

    start(host->exportButton);
    EXPECT_EQ(label("title"), "Protect the backup");
    EXPECT_EQ(label("explanation"), "Choose a password for this file. Zelvo will encrypt the backup before saving it.");
    EXPECT_EQ(label("fieldLabel"), "Backup password");
    EXPECT_EQ(button("cancel")->text(), "Cancel");
    EXPECT_EQ(button("confirm")->text(), "Choose file");
    EXPECT_TRUE(dialog()->field()->hasFocus());
    EXPECT_FALSE(host->flows->busy()) << "not busy while the password is asked";

    // Seven characters with blanks around them cannot be confirmed, neither by the button nor by Return.
    type("  1234567 ");
    EXPECT_FALSE(button("confirm")->isEnabled());
    pressReturn();
    // Gives a wrongly accepted Return time to take effect before the dialog is checked.
    drainEvents();
    ASSERT_TRUE(dialog() && dialog()->isVisible());
    EXPECT_TRUE(dialogs->saveRequests.empty());

    dialog()->field()->clear();
    type("  12345678  ");
    // Twelve bullets for 2 + 8 + 2 characters: the field keeps the blanks, while the rule counts
    // the 8 that remain after trimming, which is just enough.
    EXPECT_EQ(dialog()->field()->displayText(), QString(12, QChar(0x2022))) << "hidden as bullets";
    ASSERT_TRUE(button("confirm")->isEnabled());
    QTest::mouseClick(button("confirm"), Qt::LeftButton);
    // The long limit allows for the full key derivation count used in this test.
    ASSERT_TRUE(spinUntil([&] { return settled() && !messages.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(busyWhileOpen, std::vector<bool>{true}) << "busy, buttons off, while the save dialog is open";
    EXPECT_EQ(messages, (std::vector<Message>{{"Encrypted backup saved: " + QString::fromStdString(path), false}}));
    EXPECT_EQ(host->savedPath, path);
    EXPECT_EQ(host->messagesWhenApplied, 0u) << "the saved file is shown before the message comes";
    EXPECT_TRUE(host->exportButton->isEnabled());

    // The import, on a cleared field, confirmed by Return with the trimmed password.
    host->phrase->clear();
    // Without this the wait after the import would end at once on the message of the export.
    messages.clear();
    dialogs->openAnswers.push_back(path);
    start(host->importButton);
    EXPECT_EQ(label("title"), "Open encrypted backup");
    EXPECT_EQ(label("explanation"), "Enter the password you used when exporting this backup.");
    EXPECT_EQ(button("confirm")->text(), "Open file");
    // Typed without blanks, this opens a file that was saved with "  12345678  ", so the password
    // is trimmed before the backup is sealed.
    type("12345678");
    pressReturn();
    ASSERT_TRUE(spinUntil([&] { return settled() && !messages.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(busyWhileOpen, (std::vector<bool>{true, true}));
    EXPECT_EQ(host->phrase->text().toStdString(), kGoldenPhrase);
    EXPECT_EQ(host->messagesWhenApplied, 0u) << "the words are filled before the message comes";
    EXPECT_EQ(messages, (std::vector<Message>{{"Backup key imported", false}}));
}

TEST_F(RecoveryBackupFlowsTest, ClosingThePasswordDialogEndsTheActionQuietly) {
    open(AppLanguage::en);
    host->phrase->setText(kNumberedPhrase);
    // The steps look up the dialog when they run, not when the list is built, so they can be
    // reused for each new dialog. The point (4, 4) lies in the corner of the sheet, outside the
    // dialog.
    const std::vector<std::pair<const char*, std::function<void()>>> closings = {
        {"Cancel", [&] { QTest::mouseClick(button("cancel"), Qt::LeftButton); }},
        {"Escape", [&] { QTest::keyClick(dialog()->field(), Qt::Key_Escape); }},
        {"a click outside", [&] { QTest::mouseClick(window->findChild<ModalSheet*>(), Qt::LeftButton, {}, QPoint(4, 4)); }},
    };
    for (QPushButton* action : {host->exportButton, host->importButton}) {
        for (const auto& [name, close] : closings) {
            start(action);
            // Eleven characters would be accepted, so it is the closing and not a weak password
            // that ends the action.
            type("long enough");
            close();
            ASSERT_TRUE(spinUntil([&] { return !dialog(); })) << name;
            drainEvents();
            EXPECT_TRUE(messages.empty()) << name;
            EXPECT_FALSE(host->flows->busy()) << name;
        }
    }
    // No answers were queued for the file dialogs, and none was needed: across all six runs
    // neither dialog was asked for.
    EXPECT_TRUE(dialogs->saveRequests.empty());
    EXPECT_TRUE(dialogs->openRequests.empty());
}

TEST_F(RecoveryBackupFlowsTest, EachOutcomeShowsItsText) {
    open(AppLanguage::en);
    // A valid backup sealed with "12345678". The wrong password in the table is one character
    // longer, so it passes the dialog's rule and fails at decryption.
    const std::string backup = write("backup.zelvobak", RecoveryBackupService::encode(kGoldenPhrase, 1000, "12345678"));
    const QString before = "words the user typed";
    const QString exportFailed = "Could not save the encrypted backup. Try again.";
    const QString importFailed = "Could not open the encrypted backup. Check the password and try again.";
    struct Case {
        const char* name;
        bool exporting;
        QString phrase;
        std::optional<std::string> chosen;  // none: the file dialog is cancelled
        QString password;
        std::optional<Message> message;
    };
    // Cancelling differs by direction: a cancelled save says nothing, while a cancelled open
    // reports that no file was selected. The unwritable case names a folder that does not exist,
    // and " 1. 2. 3. " has numbers but no words.
    const Case cases[] = {
        {"save dialog cancelled", true, kNumberedPhrase, std::nullopt, "12345678", std::nullopt},
        {"unwritable place", true, kNumberedPhrase, pathOf("no folder/backup.zelvobak"), "12345678",
         Message{exportFailed, true}},
        {"nothing of a phrase", true, " 1. 2. 3. ", pathOf("empty.zelvobak"), "12345678",
         Message{exportFailed, true}},
        {"open dialog cancelled", false, before, std::nullopt, "12345678",
         Message{"Backup file not selected", true}},
        {"wrong password", false, before, backup, "123456789", Message{importFailed, true}},
        {"a JSON file of another kind", false, before, write("settings.json", R"({"theme":"dark"})"), "12345678",
         Message{importFailed, true}},
        {"a missing file", false, before, pathOf("gone.zelvobak"), "12345678", Message{importFailed, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Left over from an earlier case, a path here would hide a result applied by mistake.
        host->savedPath.clear();
        host->phrase->setText(c.phrase);
        (c.exporting ? dialogs->saveAnswers : dialogs->openAnswers).push_back(c.chosen);
        start(c.exporting ? host->exportButton : host->importButton);
        type(c.password);
        QTest::mouseClick(button("confirm"), Qt::LeftButton);
        // A case without a message has nothing more to wait for than the settled state; the events
        // are drained afterwards so that an unexpected message would still turn up.
        ASSERT_TRUE(spinUntil([&] { return settled() && (!c.message || !messages.empty()); }));
        drainEvents();
        EXPECT_EQ(messages, c.message ? std::vector<Message>{*c.message} : std::vector<Message>{});
        EXPECT_EQ(host->phrase->text(), c.phrase) << "the words stay as they were";
        EXPECT_EQ(host->savedPath, "");
        EXPECT_TRUE(host->exportButton->isEnabled() && host->importButton->isEnabled());
    }
    // An export without words has to fail before it creates the file, or an unusable backup would
    // be left on the disk.
    EXPECT_FALSE(std::filesystem::exists(pathOf("empty.zelvobak")));
}

TEST_F(RecoveryBackupFlowsTest, ArabicReadsRightToLeft) {
    open(AppLanguage::ar);
    // Valid JSON that is not a backup, which is enough to reach the translated failure text.
    dialogs->openAnswers.push_back(write("settings.json", "[]"));
    start(host->importButton);
    EXPECT_EQ(dialog()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(label("title"), QString::fromUtf8("فتح نسخة مشفرة"));
    EXPECT_EQ(label("fieldLabel"), QString::fromUtf8("كلمة مرور النسخة"));
    EXPECT_EQ(button("confirm")->text(), QString::fromUtf8("فتح ملف"));
    type("12345678");
    pressReturn();
    ASSERT_TRUE(spinUntil([&] { return settled() && !messages.empty(); }));
    const Message failed{QString::fromUtf8("تعذر فتح النسخة المشفرة. تحقق من كلمة المرور وحاول مرة أخرى."), true};
    EXPECT_EQ(messages, std::vector<Message>{failed});
}

TEST_F(RecoveryBackupFlowsTest, HostGoneMeanwhileEndsWithoutTouchingIt) {
    open(AppLanguage::en);
    host->phrase->setText(kNumberedPhrase);
    dialogs->saveAnswers.push_back(pathOf("backup.zelvobak"));
    RecoveryBackupFlows* flows = host->flows;
    // Connected without a context object, so the connection lasts as long as `flows`, which goes
    // with the page. The deletion is queued because deleting the page right here would destroy the
    // sender in the middle of its own signal.
    QObject::connect(flows, &RecoveryBackupFlows::busyChanged, [&](bool busy) {
        // The page goes away while the phrase is sealed on the worker.
        if (busy) QMetaObject::invokeMethod(window.get(), [&] { delete host; host = nullptr; }, Qt::QueuedConnection);
    });
    start(host->exportButton);
    type("12345678");
    QTest::mouseClick(button("confirm"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return host == nullptr; }));
    // The file appears although the page is gone: once started, the save runs to its end.
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(pathOf("backup.zelvobak")); }));
    // An absent message cannot be waited for, so the loop runs 100 ms longer to give a late one
    // the chance to show.
    testing::spinFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(messages.empty()) << "no message for a page that is gone";

    // The password dialog stays on the window when its page goes; answering it then does nothing.
    open(AppLanguage::en);
    start(host->importButton);
    // This time the page goes before the password is given, while the flows are still waiting for
    // the dialog.
    delete host;
    host = nullptr;
    ASSERT_TRUE(dialog());
    type("12345678");
    pressReturn();
    ASSERT_TRUE(spinUntil([&] { return !dialog(); }));
    drainEvents();
    // Confirming closed the dialog, but the action went no further and asked for no file.
    EXPECT_TRUE(dialogs->openRequests.empty());
}

}  // namespace
}  // namespace zelvo
