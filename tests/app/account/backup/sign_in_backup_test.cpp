// The encrypted-backup buttons of the sign-in page, inside the real sign-in gate over a real account
// store (fake backend over TLS), with the platform seam's fake file dialogs and real files: the phrase
// generated on the create panel is exported, then imported into the sign-in panel's word fields.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "app/account/backup/backup_password_dialog.h"
#include "app/account/backup/sign_in_backup_actions.h"
#include "app/account/sign_in/sign_in_page.h"
#include "app/account/sign_in/sign_in_page_state.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/shell/frame/gate/sign_in_page_factory.h"
#include "app/shell/frame/gate/sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/ui/snack_bar.h"
#include "tests/app/account/backup/watched_file_dialogs.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using testing::drainEvents;
using testing::spinUntil;

// Puts the real sign-in gate in a window and drives its backup buttons with simulated mouse and
// key input. SetUp builds the stores first, then the gate, whose page factory hands the backup
// actions the same file dialogs that a test fills with answers. A test queues an answer, runs an
// action, then reads the page state, the word fields and the snack bars. Timed parts run on a
// virtual scheduler, so messages expire when a test advances it.
class SignInBackupTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        settings = std::make_unique<SettingsStore>(preferences);
        appearance = std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en-US"}; });
        xray = std::make_unique<XrayConnectionService>(*client);
        store = std::make_unique<AccountStore>(
            AccountStoreDependencies{*client, *xray, preferences, scheduler->clock(), AccountStoreHooks{}});
        dialogs = std::make_shared<testing::backup::WatchedFileDialogs>();
        window.resize(530, 810);
        AppLocalizations::provide(&window, AppLanguage::en);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);

        const auto buildPage = [this](SignInScreen& host) {
            // The transfer gets the fixture's own dialogs object, so answers a test queues after
            // the page is built still reach its buttons.
            RecoveryBackupTransfer transfer(dialogs, RecoveryBackupService(1000, 10000));
            return buildSignInPage(host, {*store, *appearance, nullptr, scheduler, scheduler->clock(),
                                          signInBackupActions(&host, std::move(transfer)), {}});
        };
        gate = new SignInScreen({*store, nullptr, scheduler, {}, buildPage, {}}, &window);
        window.layout()->addWidget(gate);
        window.show();
        // The page is fetched only after the store has settled on unauthenticated and the pending
        // events have run; before that the gate may have no sign-in page to return.
        ASSERT_TRUE(spinUntil([&] { return store->status().value() == AuthGateStatus::unauthenticated; }));
        drainEvents();
        page = qobject_cast<SignInPage*>(gate->signInPage());
        ASSERT_TRUE(page);
    }
    // The gate goes first because its page holds references to the stores and the client behind
    // them. Deleting it also takes it out of the window's children, so the window does not delete
    // it again, and a null gate after a failed SetUp is harmless.
    void TearDown() override {
        delete gate.data();
        ApiFixture::TearDown();
    }

    SignInPageState& state() { return page->state(); }
    // Pending events run first, so a panel switched by the previous click is in place before the
    // lookup. A missing widget is recorded as a failure under its name and null is returned.
    template <class W = QWidget>
    W* find(const char* name) {
        drainEvents();
        auto* widget = page->findChild<W*>(name);
        if (!widget) ADD_FAILURE() << "no " << name;
        return widget;
    }
    void click(const char* name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button);
        // A disabled button would swallow the click and the test would fail later for an unclear
        // reason, so the state is checked here.
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    }
    BackupPasswordDialogView* dialog() { return window.findChild<BackupPasswordDialogView*>(); }
    // Clicks `button`, gives the password in its dialog and waits until the action has ended.
    void runAction(const char* button, const QString& password) {
        click(button);
        ASSERT_TRUE(spinUntil([&] { return dialog() && dialog()->isVisible(); }));
        QTest::keyClicks(dialog()->field(), password);
        QTest::keyClick(dialog()->field(), Qt::Key_Return);
        // Both conditions are needed: the page stays busy while the file dialog is open, so a
        // closed password dialog alone does not mean that the action has ended.
        ASSERT_TRUE(spinUntil([&] { return !dialog() && !state().busy(); }));
        drainEvents();
    }
    // Collects the snack bars in the order they show, advancing virtual time by one message
    // duration to bring up the next. Reading uses them up, so a later call returns only newer
    // messages. The limit of ten ends the loop if a bar never goes away.
    std::vector<std::string> messages() {
        std::vector<std::string> shown;
        drainEvents();
        for (int i = 0; i < 10; ++i) {
            SnackBar* bar = SnackBar::current(gate);
            if (!bar) break;
            shown.push_back(bar->text().toStdString());
            scheduler->advance(SignInScreenState::kMessageDuration);
            drainEvents();
        }
        return shown;
    }
    std::vector<QString> wordFields() {
        std::vector<QString> words;
        for (int i = 1; i <= 12; ++i) words.push_back(find<QLineEdit>(("seed_word_" + std::to_string(i)).c_str())->text());
        return words;
    }
    // Visibility is judged relative to the page, so a label on a hidden panel does not count even
    // when its text matches.
    bool showsLabel(const QString& text) {
        drainEvents();
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page) && label->text() == text) return true;
        return false;
    }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    // Members are destroyed in reverse order, so each object is declared after those it refers to:
    // the appearance after the settings, the account store after the connection service.
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    std::shared_ptr<testing::backup::WatchedFileDialogs> dialogs;
    QTemporaryDir dir;
    QWidget window;
    QPointer<SignInScreen> gate;
    SignInPage* page = nullptr;
};

TEST_F(SignInBackupTest, ExportedPhraseImportsIntoTheSignInPanel) {
    click("auth_flow_register");
    click("auth_method_seedPhrase");
    const std::vector<QString> generated = wordFields();
    ASSERT_FALSE(generated[0].isEmpty());
    std::vector<bool> busyWhileOpen;
    // Adds one entry for each file dialog opened. It looks the buttons up directly because find
    // would run events in the middle of the dialog call and report a button the current panel
    // lacks.
    dialogs->whileOpen = [&] {
        bool buttonsOff = true;
        for (const char* name : {"seed_backup_save_button", "seed_backup_import_button"})
            if (auto* button = page->findChild<QAbstractButton*>(name)) buttonsOff = buttonsOff && !button->isEnabled();
        busyWhileOpen.push_back(state().busy() && buttonsOff);
    };

    // A cancelled save dialog changes nothing and says nothing.
    dialogs->saveAnswers.push_back(std::nullopt);
    runAction("seed_backup_save_button", "  backup pw 1  ");
    EXPECT_FALSE(state().savedPhraseConfirmed());
    EXPECT_FALSE(find<QCheckBox>("seed_saved_checkbox")->isChecked());
    EXPECT_EQ(state().savedBackupPath(), std::nullopt);
    EXPECT_TRUE(messages().empty());

    const QString path = dir.filePath("zelvo-vpn-recovery.zelvobak");
    dialogs->saveAnswers.push_back(path.toStdString());
    runAction("seed_backup_save_button", "  backup pw 1  ");
    // Two entries: one from the cancelled save and one from this one.
    EXPECT_EQ(busyWhileOpen, (std::vector<bool>{true, true})) << "busy, the buttons off, while the dialog is open";
    EXPECT_EQ(state().savedBackupPath(), path);
    EXPECT_TRUE(find<QCheckBox>("seed_saved_checkbox")->isChecked());
    EXPECT_TRUE(showsLabel("Encrypted backup saved: " + path)) << "the saved file shows under the phrase";
    EXPECT_EQ(messages(), std::vector<std::string>{("Encrypted backup saved: " + path).toStdString()});

    click("auth_flow_login");
    click("auth_method_seedPhrase");
    // The sign-in panel starts with empty fields, so the words found after the import can only
    // have come from the file.
    for (const QString& word : wordFields()) ASSERT_TRUE(word.isEmpty());
    dialogs->openAnswers.push_back(path.toStdString());
    // The export typed two spaces on each side of the password and this import types none. The
    // file still opens, so outer spaces are dropped before the key is derived.
    runAction("seed_backup_import_button", "backup pw 1");
    EXPECT_EQ(wordFields(), generated);
    EXPECT_EQ(messages(), std::vector<std::string>{"Backup key imported"});
    EXPECT_EQ(busyWhileOpen.size(), 3u);
    EXPECT_TRUE(busyWhileOpen.back());

    // A wrong password leaves the words as they are.
    dialogs->openAnswers.push_back(path.toStdString());
    runAction("seed_backup_import_button", "backup pw 2");
    EXPECT_EQ(wordFields(), generated);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Could not open the encrypted backup. Check the password and try again."});
}

}  // namespace
}  // namespace zelvo
