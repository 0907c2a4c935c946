// The update button and the profile's update card, clicked for real in a window: what each kind of
// address leads to (the self-update, the browser, the up-to-date notice), the messages, the busy
// state and its labels, and that no text claims the manifest is signed.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/ui/update/app_updates_card.h"
#include "app/shell/ui/update/update_button.h"
#include "engine/async/qt_scheduler.h"
#include "engine/platform/url_opener.h"
#include "engine/ui/snack_bar.h"
#include "testing/fake_https_server.h"
#include "testing/platform_fakes/platform_fakes.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpResponse;
using testing::spinUntil;
using Phase = DesktopSelfUpdateProgressPhase;

// Stands in for the system browser: it keeps the addresses it is handed and replies with whatever
// `answer` holds, so a test can play a browser that refuses.
class RecordingUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> open(std::string url) override {
        // The address is noted before the answer is given, so a refused open still leaves its
        // entry in `opened`.
        opened.push_back(url);
        co_return answer;
    }
    std::vector<std::string> opened;
    bool answer = true;
};

// Keeps the launch plans instead of starting an installer. The test counts them, and reads from
// them where the downloaded file was put.
class RecordingLauncher : public InstallerLauncher {
public:
    QCoro::Task<> launch(InstallerLaunchPlan plan) override {
        plans.push_back(std::move(plan));
        co_return;
    }
    std::vector<InstallerLaunchPlan> plans;
};

// A shown window with a layout, a local HTTPS server, and recorders for the browser and the
// launcher. Tests put buttons into the window with place() and drive them with press().
class UpdateButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto context = testing::fakePlatformContext();
        // The scheduler is swapped before install(), so nothing that reads the installed context
        // can meet the fake context's own one.
        context->scheduler = std::make_shared<QtScheduler>();
        AppContext::install(context);
        window.resize(480, 320);
        AppLocalizations::provide(&window, AppLanguage::en);
        // The layout installs itself on the window, which then owns it. place() goes through
        // window.layout() and would dereference null without this line.
        new QVBoxLayout(&window);
        // A child widget counts as visible only while its ancestors are shown, and the checks on
        // the detail label's visibility depend on that.
        window.show();
    }

    // Builds an updater whose sources name the loopback address and the test authority's
    // certificate, to match the fake server. The launcher is shared, so plans stay readable here
    // after the updater has moved into a button.
    DesktopUpdater updater(std::string channel = "direct") const {
        DesktopUpdater::Options options;
        options.sources = {{"127.0.0.1"}, testing::TestCertificateAuthority::shared().caCertificatePem()};
        options.launcher = launcher;
        options.distributionChannel = std::move(channel);
        options.downloadFolder = downloads.path().toStdString();
        return DesktopUpdater(std::move(options));
    }
    UpdateButton* place(UpdateButtonOptions options) {
        // The recording browser is filled in only when the test brought no opener of its own. This
        // has to come before the options are moved into the button.
        if (!options.urlOpener) options.urlOpener = externalUrlOpener(browser);
        // The window is the parent and owns the button; a test that deletes the button earlier
        // takes it out of the window as well.
        auto* button = new UpdateButton(std::move(options), &window);
        window.layout()->addWidget(button);
        button->setLabel("Update");
        button->show();
        return button;
    }
    // Clicks and waits until the button is idle again; the message shown, or empty.
    QString press(UpdateButton* button) {
        // A message left by an earlier press would otherwise be read below as the result of this
        // one.
        if (SnackBar* old = SnackBar::current(&window)) old->dismiss();
        testing::drainEvents();
        button->button()->click();
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns a QString.
        EXPECT_TRUE(spinUntil([&] { return !button->state().busy(); }));
        // Lets events posted at the end of the update run before the message is looked up.
        testing::drainEvents();
        SnackBar* bar = SnackBar::current(&window);
        return bar ? bar->text() : QString();
    }
    std::string url(const char* path) const { return server.url(path).toString().toStdString(); }

    QTemporaryDir downloads;  // this test's own: no other test looks in it
    QWidget window;
    testing::FakeHttpsServer server;
    // Both recorders are shared pointers: openers and updaters moved into widgets go on writing to
    // the same objects the test reads.
    std::shared_ptr<RecordingUrlOpener> browser = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

TEST_F(UpdateButtonTest, WhatEachAddressLeadsTo) {
    // The digest is taken from the same bytes the server hands out, so the manifest's sha256
    // matches the download. Changing one without the other would turn the installing case into a
    // failure.
    const QByteArray installer(4096, 'z');
    const std::string digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex().toStdString();
    server.on("GET", "/files/Z.dmg", FakeHttpResponse{200, {}, installer});
    // The manifest is put together at run time because the artifact's address depends on the
    // running fake server.
    server.on("GET", "/desktop-update/ok.json",
              FakeHttpResponse{200, {}, QByteArray::fromStdString(R"({"url": ")" + url("/files/Z.dmg") +
                                                                   R"(", "sha256": ")" + digest + R"("})")});
    server.on("GET", "/desktop-update/down.json", FakeHttpResponse{500, {}, "down"});
    // A valid answer that names no artifact. Unlike the 500 above, it leads to the fallback in the
    // browser and not to the failure message.
    server.on("GET", "/desktop-update/empty.json", FakeHttpResponse{200, {}, "{}"});

    struct Case {
        const char* name;
        std::string address;
        std::string channel;
        bool browserAnswers;
        // An empty message means that the text is not compared, not that nothing is shown: the
        // fallback case does show one.
        QString message;
        // The exact list of opened addresses. For the refusing browser it holds one entry, for the
        // plain http address none, since that one is turned down before the opener is called.
        std::vector<std::string> opened;
        std::size_t launched;
    };
    // The manifest that installs appears twice, once per channel, so the channel alone accounts
    // for the different outcome.
    const std::vector<Case> cases = {
        {"a web page opens in the browser", "https://zelvo.app/download", "direct", true, "",
         {"https://zelvo.app/download"}, 0},
        {"the browser refuses", "https://zelvo.app/download", "direct", false,
         "Could not prepare the update. Try again.", {"https://zelvo.app/download"}, 0},
        {"a web page that is not https is not opened", "http://zelvo.app/download", "direct", true,
         "Could not prepare the update. Try again.", {}, 0},
        {"a manifest that installs", url("/desktop-update/ok.json"), "direct", true,
         "The update installer is opening.", {}, 1},
        {"a manifest that fails", url("/desktop-update/down.json"), "direct", true,
         "Could not prepare the update. Try again.", {}, 0},
        {"a manifest without artifacts falls back", url("/desktop-update/empty.json"), "direct", true, "",
         {url("/desktop-update/empty.json")}, 0},
        {"an App Store build opens the address", url("/desktop-update/ok.json"), "app_store", true, "",
         {url("/desktop-update/ok.json")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders and the server's request log belong to the fixture and live through the
        // whole loop; without clearing, one case's entries would count in the next.
        browser->opened.clear();
        browser->answer = c.browserAnswers;
        launcher->plans.clear();
        server.clearRequests();
        UpdateButtonOptions options;
        // The added spaces check trimming: the expected addresses in `opened` are written without
        // them.
        options.updateUrl = " " + c.address + " ";
        options.updater = updater(c.channel);
        UpdateButton* button = place(std::move(options));
        EXPECT_TRUE(button->button()->isEnabled());
        const QString message = press(button);
        if (!c.message.isEmpty()) EXPECT_EQ(message, c.message);
        EXPECT_EQ(browser->opened, c.opened);
        EXPECT_EQ(launcher->plans.size(), c.launched);
        // The address leads to a working manifest, so zero requests show that this channel goes to
        // the browser without fetching it.
        if (c.channel == "app_store") EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_TRUE(button->button()->isEnabled());
        EXPECT_EQ(button->button()->text(), "Update");
        // Removes the folder that holds the downloaded installer, found through the plan's first
        // argument. at() throws if a plan has no arguments.
        for (const auto& plan : launcher->plans)
            QDir(QFileInfo(QString::fromStdString(plan.arguments.at(0))).dir()).removeRecursively();
        // Takes the button out of the window, so the next case has the layout to itself.
        delete button;
    }
}

// The icon and the label sit together in the middle of the button in both directions, the icon on
// the reading side's start (the style's own placement pushed an Arabic label to the far edge).
TEST_F(UpdateButtonTest, IconAndLabelSitTogetherInTheMiddleInBothDirections) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // As the app sets a language's direction: for the whole application.
        QGuiApplication::setLayoutDirection(direction);
        UpdateButtonOptions options;
        options.updater = updater();
        UpdateButton* button = place(std::move(options));
        button->setLayoutDirection(direction);
        // The label mixes Arabic and Latin words, so its text runs in both directions whichever
        // way the layout goes.
        button->setLabel(QString::fromUtf8("\u062a\u062d\u062f\u064a\u062b Zelvo VPN"));
        QPushButton* action = button->button();
        // Far wider than icon and label need, so content pushed to one side leaves clearly unequal
        // margins.
        action->setFixedSize(420, 40);
        testing::drainEvents();
        const QImage drawn = action->grab().toImage();
        const QString label = action->text();
        const QIcon icon = action->icon();
        // The same button is drawn once more without text and icon. Comparing the two pictures
        // leaves just the content, whatever the style paints for background and border.
        action->setText({});
        action->setIcon({});
        const QImage empty = action->grab().toImage();
        action->setText(label);
        action->setIcon(icon);
        // The columns where the content differs from an empty button of the same size.
        int first = -1;
        int last = -1;
        // Columns are visited from left to right: the first that differs sets `first`, and each
        // later one moves `last`. One differing pixel is enough, so the break leaves the inner
        // loop. Eight rows at the top and bottom are left out of the comparison.
        for (int x = 0; x < drawn.width(); ++x)
            for (int y = 8; y < drawn.height() - 8; ++y)
                if (drawn.pixel(x, y) != empty.pixel(x, y)) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        // With no differing column both values stay -1 and the margins below would mean nothing.
        ASSERT_GE(first, 0);
        const int leftMargin = first;
        // For a picture 420 wide with content in columns 150 to 269, the left margin is 150 and
        // the right one 420 - 1 - 269 = 150. Content in columns 20 to 139 would give 20 and 280
        // and fail.
        const int rightMargin = drawn.width() - 1 - last;
        EXPECT_LE(std::abs(leftMargin - rightMargin), 12) << "content spans " << first << ".." << last;
        delete button;
    }
    // The direction belongs to the application and outlives this test, so later tests would
    // otherwise be laid out from right to left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(UpdateButtonTest, TheFallbackSaysSoBeforeOpeningThePage) {
    server.on("GET", "/desktop-update/empty.json", FakeHttpResponse{200, {}, "{}"});
    std::vector<QString> messages;
    UpdateButtonOptions options;
    options.updateUrl = url("/desktop-update/empty.json");
    options.updater = updater();
    options.urlOpener = externalUrlOpener(browser);
    // The state is used here without a widget, so the message reaches the callback directly and no
    // snack bar is involved.
    UpdateButtonState state(std::move(options));
    state.showMessage = [&](const QString& m) { messages.push_back(m); };
    // The Russian texts are passed in, although the fixture's window is set to English: the
    // message follows the argument.
    testing::runTask(state.startUpdate(&lookupAppLocalizations(AppLanguage::ru)));
    EXPECT_EQ(messages, (std::vector<QString>{"Открываем страницу загрузки для ручного обновления."}));
    EXPECT_EQ(browser->opened.size(), 1u);
}

TEST_F(UpdateButtonTest, TheProfileCardAsksItsProviderOnEveryPress) {
    int asked = 0;
    std::optional<std::string> answer;
    AppUpdatesCardOptions options;
    // `answer` and `asked` are captured by reference, so a value assigned after the card is built
    // is seen at the next press.
    options.updateUrlProvider = [&]() -> QCoro::Task<std::optional<std::string>> {
        ++asked;
        std::optional<std::string> copy = answer;  // co_return would move from the captured one
        co_return copy;
    };
    options.urlOpener = externalUrlOpener(browser);
    options.updater = updater();
    auto* card = new AppUpdatesCard(std::move(options), &window);
    window.layout()->addWidget(card);
    card->show();
    EXPECT_EQ(card->title()->text(), "App updates");
    EXPECT_EQ(card->button()->button()->text(), "Check updates");
    EXPECT_TRUE(card->button()->button()->isEnabled());  // a provider is enough

    // The provider yields no address yet, which the card reports as being up to date, without
    // opening a page or contacting the server.
    EXPECT_EQ(press(card->button()), "You already have the latest version.");
    EXPECT_TRUE(browser->opened.empty());
    EXPECT_EQ(server.requestCount(), 0u);
    // Changed after the card was built and pressed once: the new address can be opened only if the
    // provider is asked again. The spaces must be trimmed here too.
    answer = " https://zelvo.app/download ";
    press(card->button());
    // One call for each of the two presses, so building and showing the card asked nothing.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(browser->opened, (std::vector<std::string>{"https://zelvo.app/download"}));
}

TEST_F(UpdateButtonTest, DisabledWithoutAnAddressAndWhileBusy) {
    // place() does supply an opener, so the button is disabled for lack of an address and not for
    // lack of a browser.
    UpdateButton* none = place({});
    EXPECT_FALSE(none->button()->isEnabled());
    UpdateButtonOptions blank;
    // An address of nothing but spaces counts as none.
    blank.updateUrl = "   ";
    EXPECT_FALSE(place(std::move(blank))->button()->isEnabled());

    // While the manifest is on its way the button is busy: disabled, with its progress label and detail.
    server.on("GET", "/desktop-update/slow.json", FakeHttpResponse{500, {}, "late"});
    UpdateButtonOptions slow;
    slow.updateUrl = url("/desktop-update/slow.json");
    slow.updater = updater();
    UpdateButton* button = place(std::move(slow));
    // click() runs its handlers before it returns, and the event loop does not turn until
    // spinUntil below. The busy state can therefore be checked without racing the server's reply.
    button->button()->click();
    ASSERT_TRUE(button->state().busy());
    ASSERT_TRUE(button->state().progress().has_value());
    EXPECT_FALSE(button->button()->isEnabled());
    EXPECT_EQ(button->button()->text(), "Checking update...");
    EXPECT_TRUE(button->detail()->isVisible());
    EXPECT_EQ(button->detail()->text(), "Fetching the update manifest.");
    ASSERT_TRUE(spinUntil([&] { return !button->state().busy(); }));
    EXPECT_TRUE(button->button()->isEnabled());
    EXPECT_FALSE(button->detail()->isVisible());
}

TEST(UpdateButtonTexts, ProgressLabels) {
    const AppLocalizations& en = lookupAppLocalizations(AppLanguage::en);
    const AppLocalizations& ar = lookupAppLocalizations(AppLanguage::ar);
    using P = DesktopSelfUpdateProgress;
    struct Case {
        std::optional<P> progress;
        bool compact;
        const AppLocalizations* texts;
        const char* label;
    };
    // The percentage is rounded and capped: 1 of 200 is 0.5 % and shows as 1%, 333 of 1000 shows
    // as 33%, 5000 of 1000 as 100%. A total of 0 gives no percentage. The compact form drops the
    // words and keeps the number, and null texts give English.
    const Case cases[] = {
        {std::nullopt, false, &en, "Preparing..."},
        {std::nullopt, true, &en, "Preparing..."},
        {P{Phase::fetchingManifest, 0, std::nullopt, ""}, false, &en, "Checking update..."},
        {P{Phase::fetchingManifest, 0, std::nullopt, ""}, true, &en, "Preparing..."},
        {P{Phase::downloadingArtifact, 0, 0, "Z.dmg"}, false, &en, "Downloading..."},
        {P{Phase::downloadingArtifact, 1, 200, "Z.dmg"}, false, &en, "Downloading... 1%"},
        {P{Phase::downloadingArtifact, 333, 1000, "Z.dmg"}, true, &en, "33%"},
        {P{Phase::downloadingArtifact, 5000, 1000, "Z.dmg"}, true, &en, "100%"},
        {P{Phase::verifyingArtifact, 1000, 1000, "Z.dmg"}, false, &ar, "جارٍ التحقق... 100%"},
        {P{Phase::readyToInstall, 0, std::nullopt, "Z.dmg"}, false, nullptr, "Opening installer..."},
    };
    for (const auto& c : cases) EXPECT_EQ(updateProgressLabel(c.texts, c.progress, c.compact).toStdString(), c.label);
}

TEST(UpdateButtonTexts, NoTextCallsTheManifestSigned) {
    // The manifest carries no signature; nothing the user reads may say it does.
    const char* claims[] = {"signed", "подписан", "签名", "موقّع", "الموقع"};
    // The empty entry covers the texts shown before there is any progress to report.
    std::vector<std::optional<DesktopSelfUpdateProgress>> phases = {std::nullopt};
    for (Phase phase : {Phase::fetchingManifest, Phase::downloadingArtifact, Phase::verifyingArtifact,
                        Phase::readyToInstall})
        phases.push_back(DesktopSelfUpdateProgress{phase, 0, std::nullopt, ""});
    // Four languages, five progress values and two texts for each make 40 texts, and each is
    // searched for all five claims.
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ru, AppLanguage::zh, AppLanguage::ar}) {
        const AppLocalizations* texts = &lookupAppLocalizations(language);
        for (const auto& progress : phases) {
            for (const QString& text : {updateProgressDetail(texts, progress), updateProgressLabel(texts, progress, false)}) {
                for (const char* claim : claims)
                    EXPECT_FALSE(text.contains(QString::fromUtf8(claim), Qt::CaseInsensitive)) << text.toStdString();
            }
        }
    }
    // Without localizations the detail falls back to English instead of failing.
    EXPECT_EQ(updateProgressDetail(nullptr, DesktopSelfUpdateProgress{Phase::fetchingManifest, 0, std::nullopt, ""}),
              "Fetching the update manifest.");
}

}  // namespace
}  // namespace zelvo
