// The home screen's connection state table, its failure texts and the other-VPN dialog.
#include <algorithm>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/connection/conflict/vpn_conflict_exception.h"
#include "app/connection/home/connection_state_machine.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/home/vpn_conflict_dialog.h"
#include "app/connection/route/route_config_error.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/text_direction.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using P = ConnectionPhase;
using T = ConnectionTrigger;

// English texts serve the cases where the language is not what is tested. The function returns a
// reference, so the table behind it has to outlive the call.
const AppLocalizations& en() { return lookupAppLocalizations(AppLanguage::en); }

using N = StatusNote::Kind;

// Fills the state by position. Three bools stand side by side (connected, busy, disconnecting), so
// swapped arguments still compile and show up only as a wrong expected state.
HomeConnectionState st(P phase, bool connected, bool busy, bool disconnecting, StatusNote note) {
    return {phase, connected, busy, disconnecting, note};
}

// Each row feeds one input to the free function nextConnectionState and compares the whole
// resulting state. A row therefore also pins the fields that its trigger must leave alone, such as
// the note after a crash.
TEST(ConnectionStateTable, EveryTriggerGivesTheStateOfTheTable) {
    // These named states serve both as starting points and as expected results, so changing one of
    // them alters the meaning of several rows at once.
    const auto connectedIdle = st(P::connected, true, false, false, {N::connected});
    const auto idle = st(P::disconnected, false, false, false, {N::disconnected});
    const auto connecting = st(P::connecting, false, true, false, {N::connecting});
    // Connected stays true here: starting a disconnect does not yet mean that the tunnel is down.
    // It turns false on a tunnel report or when the sequence ends.
    const auto disconnecting = st(P::disconnecting, true, true, true, {N::disconnecting});
    const StatusNote waiting{N::restoring, std::chrono::seconds(2)};
    const auto stoppedWaiting = st(P::stopped, false, false, false, waiting);
    // The input is taken by value, so the flag is set on a copy. Rows without this wrapper leave
    // reconnectPending at its default.
    const auto pending = [](ConnectionInput input) {
        input.reconnectPending = true;
        return input;
    };
    struct Case {
        const char* name;
        HomeConnectionState from;
        ConnectionInput input;
        HomeConnectionState to;
    };
    // An input is written as trigger, then whether the tunnel is up, then a note. Rows that need a
    // note put false in the middle just to reach it. Two results are easy to mix up: a failed
    // connect ends in the failed phase with its error note, while a missing subscription goes back
    // to plain idle with no error.
    const Case cases[] = {
        {"connect keeps connected", connectedIdle, {T::connectStarted}, st(P::connecting, true, true, false, {N::connecting})},
        {"connect from idle", idle, {T::connectStarted}, connecting},
        {"connect succeeds", connecting, {T::connectSucceeded}, connectedIdle},
        {"connect fails", connecting, {T::connectFailed, false, {N::couldNotConnect}},
         st(P::failed, false, false, false, {N::couldNotConnect})},
        {"subscription required", connecting, {T::subscriptionRequired}, idle},
        {"disconnect keeps connected", connectedIdle, {T::disconnectStarted}, disconnecting},
        {"disconnect ends", disconnecting, {T::disconnectFinished}, idle},
        // Engine events during a sequence change only connected and the note.
        {"up while connecting", connecting, {T::tunnelReported, true}, st(P::connecting, true, true, false, {N::connected})},
        {"down while disconnecting", disconnecting, {T::tunnelReported, false},
         st(P::disconnecting, false, true, true, {N::disconnected})},
        {"up while disconnecting", disconnecting, {T::tunnelReported, true}, st(P::disconnecting, true, true, false, {N::connected})},
        // Outside a sequence they decide the phase.
        {"up when idle", idle, {T::tunnelReported, true}, connectedIdle},
        {"down when connected", connectedIdle, {T::tunnelReported, false}, idle},
        {"sync finds up", st(P::initial, false, false, false, {}), {T::statusFound, true}, connectedIdle},
        {"sync finds down", connectedIdle, {T::statusFound, false}, idle},
        {"health monitor drop", connectedIdle, {T::connectionDropped}, idle},
        {"crash keeps the note", connectedIdle, {T::crashed}, st(P::stopped, false, false, false, {N::connected})},
        {"crash during connect", connecting, {T::crashed}, st(P::stopped, false, false, false, {N::connecting})},
        {"waiting note", st(P::stopped, false, false, false, {N::connected}), {T::noteReplaced, false, waiting}, stoppedWaiting},
        // While a reconnection waits, reports of the tunnel down keep its note; up ones do not.
        {"down event while waiting", stoppedWaiting, pending({T::tunnelReported, false}),
         st(P::disconnected, false, false, false, waiting)},
        {"sync finds down while waiting", stoppedWaiting, pending({T::statusFound, false}),
         st(P::disconnected, false, false, false, waiting)},
        {"health monitor drop while waiting", stoppedWaiting, pending({T::connectionDropped}),
         st(P::disconnected, false, false, false, waiting)},
        {"up event while waiting", stoppedWaiting, pending({T::tunnelReported, true}), connectedIdle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT lets the remaining rows run after a mismatch, and the trace above names the row
        // that failed.
        EXPECT_EQ(nextConnectionState(c.from, c.input), c.to);
    }
}

// A note stores a kind and, for a countdown, a duration, but no finished text. The same note can
// therefore be written in another language later: restoring with 4 seconds becomes "Restoring VPN
// in 4 sec." in English. The kind none gives an empty text.
TEST(ConnectionStateTable, NotesAreWrittenInTheLanguageAskedFor) {
    const struct {
        StatusNote note;
        AppLanguage language;
        const char* text;
    } cases[] = {
        {{N::connecting}, AppLanguage::en, "Connecting..."},
        {{N::connecting}, AppLanguage::ru, "Подключаем..."},
        {{N::connecting}, AppLanguage::zh, "正在连接..."},
        {{N::connecting}, AppLanguage::ar, "جارٍ الاتصال..."},
        {{N::restoring, std::chrono::seconds(4)}, AppLanguage::en, "Restoring VPN in 4 sec."},
        {{N::restoring, std::chrono::seconds(10)}, AppLanguage::ru, "Восстанавливаем VPN через 10 сек."},
        {{N::restoring, std::chrono::seconds(6)}, AppLanguage::zh, "将在 6 秒后恢复 VPN。"},
        {{N::restoring, std::chrono::seconds(2)}, AppLanguage::ar, "ستتم استعادة VPN خلال 2 ثانية."},
        {{N::couldNotRestore}, AppLanguage::ru, "Не получилось восстановить подключение"},
        {{N::disconnected}, AppLanguage::ar, "غير متصل"},
        {{N::none}, AppLanguage::en, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected texts are narrow literals with Cyrillic, Chinese and Arabic letters, so
        // they are decoded explicitly as UTF-8.
        EXPECT_EQ(statusNoteText(c.note, lookupAppLocalizations(c.language)), QString::fromUtf8(c.text));
    }
}

// Here the same transitions run through the machine, which adds a log line and a published value
// to each change of state.
TEST(ConnectionStateTable, TheMachineLogsEachTransitionWithItsReasonAndPublishesOnce) {
    LogCapture log;
    ConnectionStateMachine machine;
    std::vector<HomeConnectionState> seen;
    // The callback writes into seen, which is declared earlier and so is destroyed after the
    // subscription.
    auto subscription = machine.view().subscribe([&](const HomeConnectionState& s) { seen.push_back(s); });
    machine.apply({T::connectStarted}, "user connect");
    machine.apply({T::tunnelReported, true}, "engine connection state");
    // Either starting phase is accepted, so the test does not fix whether a new machine begins as
    // disconnected or initial.
    EXPECT_TRUE(log.contains("Connection disconnected -> connecting") || log.contains("Connection initial -> connecting"));
    EXPECT_TRUE(log.contains("on connect started: user connect"));
    // The phase is the same on both sides, yet this counts as a transition because connected and
    // the note changed.
    EXPECT_TRUE(log.contains("connecting -> connecting on tunnel reported (up): engine connection state"));
    // Two applies give exactly two values, so subscribing alone must not deliver the current
    // state. ASSERT stops the test before seen[1] is read from a shorter vector.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], st(P::connecting, true, true, false, {N::connected}));

    // A disconnect, during which the engine reports the tunnel down twice: the first report changes
    // the state, the second changes nothing and is neither logged nor published.
    machine.apply({T::connectSucceeded}, "tunnel started");
    machine.apply({T::disconnectStarted}, "user disconnect");
    // Drops what the connect and the start of the disconnect produced, so the counts below cover
    // the two reports alone.
    seen.clear();
    log.clear();
    // Before this report the state is disconnecting with connected true. The report sets connected
    // to false and the note to disconnected; applying it again yields an equal state, which is how
    // the machine can tell that nothing happened.
    machine.apply({T::tunnelReported, false}, "engine connection state");
    machine.apply({T::tunnelReported, false}, "engine connection state");
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("on tunnel reported (down)") != std::string::npos; }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(seen.size(), 1u);
}

// Builds the exception pointer without a throw in the test. The concrete type is kept, so the
// receiving code can still tell a VpnConflictException from a StateError.
std::exception_ptr errorOf(auto&& error) { return std::make_exception_ptr(std::forward<decltype(error)>(error)); }

// Another VPN is recognised both from the exception type and from the words of a plain StateError.
// Network words match in any letter case, as "service UNAVAILABLE" shows. The result comes from
// the localization passed in: the timeout with a Russian message still gives the English network
// text.
TEST(ConnectErrorText, ConflictsNetworkAndEverythingElse) {
    const QString network = "Network is unavailable. Check your connection and try again.";
    const std::pair<std::exception_ptr, QString> cases[] = {
        {errorOf(VpnConflictException("report", {"DNS 10.0.0.1 via utun4"})), "Another VPN app is blocking the connection."},
        {errorOf(StateError("Another VPN (WireGuard) owns the default route")), "Another VPN app is blocking the connection."},
        {errorOf(TimeoutError(std::chrono::seconds(25), "Сеть недоступна")), network},
        {errorOf(StateError("Network unreachable")), network},
        {errorOf(StateError("service UNAVAILABLE")), network},
        {errorOf(StateError("something odd")), "Could not connect. Try again."},
    };
    for (const auto& [error, text] : cases) {
        SCOPED_TRACE(describe(error).textForm);
        EXPECT_EQ(connectErrorTextFor(error, en()), text);
    }
}

// The English phrase "subscription required" counts under a Russian interface too, whereas a
// translated sentence counts only under its own language: "Выберите тариф." is true for ru and
// false for en. The word subscription alone is not enough, so "subscription expired" is false.
TEST(ConnectErrorText, SubscriptionRequiredInAnyCaseAndInTheUsersLanguage) {
    const std::tuple<std::string, AppLanguage, bool> cases[] = {
        {"Active Subscription Required", AppLanguage::en, true},
        {"subscription required for this route", AppLanguage::ru, true},
        {"Choose a subscription plan.", AppLanguage::en, true},
        {"Выберите тариф.", AppLanguage::ru, true},
        {"Выберите тариф.", AppLanguage::en, false},
        {"subscription expired", AppLanguage::en, false},
    };
    for (const auto& [text, language, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isSubscriptionRequiredError(errorOf(RouteConfigException(text)), lookupAppLocalizations(language)), expected);
    }
}

TEST(VpnConflictDetails, TheReportInTheUsersLanguageOrTheErrorWithoutItsPrefix) {
    const auto conflict = errorOf(VpnConflictException("Обнаружен активный VPN ...", {"DNS 10.0.0.1 via utun4"}));
    // The Russian summary inside the exception does not appear. The opening and closing sentences
    // come from the localization, with the conflict lines between them.
    EXPECT_EQ(vpnConflictDetails(conflict, en()),
              "An active VPN or system route conflicts with Zelvo VPN:\n\nDNS 10.0.0.1 via utun4\n\n"
              "Fix the conflicting route or turn off the VPN that owns it.");
    EXPECT_TRUE(vpnConflictDetails(conflict, lookupAppLocalizations(AppLanguage::ar)).startsWith("تم اكتشاف"));
    // Any other error shows its own message with the outer spaces trimmed, without the surrounding
    // report sentences.
    EXPECT_EQ(vpnConflictDetails(errorOf(StateError("  utun4 owns 0/1  ")), en()), "utun4 owns 0/1");
    // The prefix is matched case-sensitively.
    EXPECT_EQ(vpnConflictDetails(errorOf(RouteConfigException("bad state: utun4")), en()), "bad state: utun4");
}

// Gives each test a fresh visible window for the dialog to attach to.
class VpnConflictDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        // The window is passed as parent and owns the layout, so nothing else has to delete it.
        new QVBoxLayout(window.get());
        window->resize(800, 600);
        window->show();
        // Showing a window is asynchronous, so wait until it is exposed. If this fails, GoogleTest
        // skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<QWidget> window;
};

// One window serves all four languages, so each round must close its dialog before the next.
// Otherwise the lookup by object name could return the old one.
TEST_F(VpnConflictDialogTest, OneOkButtonAndABodyThatNamesNothingElseInEveryLanguage) {
    // The last column is a button label that the dialog does not have; its message must not
    // mention it.
    const std::tuple<AppLanguage, const char*, const char*, const char*> cases[] = {
        {AppLanguage::en, "Turn off another VPN", "OK", "Restore"},
        {AppLanguage::ru, "Отключите другой VPN", "Понятно", "Восстановить"},
        {AppLanguage::zh, "关闭其他 VPN", "知道了", "恢复"},
        {AppLanguage::ar, "أوقف VPN آخر", "حسنا", "استعادة"},
    };
    for (const auto& [language, title, ok, absentButton] : cases) {
        SCOPED_TRACE(languageCode(language));
        // Language and direction are separate settings on the window, and both are applied before
        // the dialog is built.
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
        bool closed = false;
        // This lambda is a coroutine, and its captures live in the lambda object, not in the
        // coroutine frame. It must therefore stay a named variable that outlives the task; calling
        // a temporary lambda would leave the references dangling after the first suspension.
        auto show = [&]() -> QCoro::Task<> {
            auto dialog = showVpnConflictDialog(window.get(), "DNS 10.0.0.1 via utun4");
            co_await std::move(dialog);
            closed = true;
        };
        // A QCoro task starts running at once, so this call already opens the dialog and returns
        // when the coroutine suspends. Draining events then lets pending window work finish before
        // the widgets are looked up.
        auto running = show();
        testing::drainEvents();
        auto* content = window->findChild<QWidget*>("vpnConflictDialog");
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->findChild<QLabel*>("title")->text(), QString(title));
        const QString body = content->findChild<QLabel*>("message")->text();
        EXPECT_EQ(content->findChild<QPlainTextEdit*>("details")->toPlainText(), "DNS 10.0.0.1 via utun4");
        EXPECT_FALSE(body.contains(QString(absentButton))) << body.toStdString();
        const auto buttons = content->findChildren<QPushButton*>();
        // Fixes the single button and also guards the buttons[0] accesses below.
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), QString(ok));
        EXPECT_EQ(content->isRightToLeft(), language == AppLanguage::ar);
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        // The click resumes the coroutine through the event loop, so spin until it has set closed.
        // Waiting also keeps it from writing to closed after this round's variables are gone.
        ASSERT_TRUE(testing::spinUntil([&] { return closed; }));
    }
}

}  // namespace
}  // namespace zelvo
