// The home screen's connection state table, its failure texts and the other-VPN dialog.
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

const AppLocalizations& en() { return lookupAppLocalizations(AppLanguage::en); }

HomeConnectionState st(P phase, bool connected, bool busy, bool disconnecting, QString note) {
    return {phase, connected, busy, disconnecting, std::move(note)};
}

TEST(ConnectionStateTable, EveryTriggerGivesTheStateOfTheTable) {
    const auto connectedIdle = st(P::connected, true, false, false, "Connected");
    const auto idle = st(P::disconnected, false, false, false, "Disconnected");
    const auto connecting = st(P::connecting, false, true, false, "Connecting...");
    const auto disconnecting = st(P::disconnecting, true, true, true, "Disconnecting...");
    struct Case {
        const char* name;
        HomeConnectionState from;
        ConnectionInput input;
        HomeConnectionState to;
    };
    const Case cases[] = {
        {"connect keeps connected", connectedIdle, {T::connectStarted}, st(P::connecting, true, true, false, "Connecting...")},
        {"connect from idle", idle, {T::connectStarted}, connecting},
        {"connect succeeds", connecting, {T::connectSucceeded}, connectedIdle},
        {"connect fails", connecting, {T::connectFailed, false, "Could not connect. Try again."},
         st(P::failed, false, false, false, "Could not connect. Try again.")},
        {"subscription required", connecting, {T::subscriptionRequired}, idle},
        {"disconnect keeps connected", connectedIdle, {T::disconnectStarted}, disconnecting},
        {"disconnect ends", disconnecting, {T::disconnectFinished}, idle},
        // Engine events during a sequence change only connected and the note.
        {"up while connecting", connecting, {T::tunnelReported, true}, st(P::connecting, true, true, false, "Connected")},
        {"down while disconnecting", disconnecting, {T::tunnelReported, false},
         st(P::disconnecting, false, true, true, "Disconnected")},
        {"up while disconnecting", disconnecting, {T::tunnelReported, true}, st(P::disconnecting, true, true, false, "Connected")},
        // Outside a sequence they decide the phase.
        {"up when idle", idle, {T::tunnelReported, true}, connectedIdle},
        {"down when connected", connectedIdle, {T::tunnelReported, false}, idle},
        {"sync finds up", st(P::initial, false, false, false, ""), {T::statusFound, true}, connectedIdle},
        {"sync finds down", connectedIdle, {T::statusFound, false}, idle},
        {"health monitor drop", connectedIdle, {T::connectionDropped}, idle},
        {"crash keeps the note", connectedIdle, {T::crashed}, st(P::stopped, false, false, false, "Connected")},
        {"crash during connect", connecting, {T::crashed}, st(P::stopped, false, false, false, "Connecting...")},
        {"waiting note", st(P::stopped, false, false, false, "Connected"), {T::noteReplaced, false, "Restoring VPN in 2 sec."},
         st(P::stopped, false, false, false, "Restoring VPN in 2 sec.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextConnectionState(c.from, c.input, en()), c.to);
    }
}

TEST(ConnectionStateTable, NotesFollowTheLanguage) {
    const HomeConnectionState idle;
    const std::pair<AppLanguage, const char*> cases[] = {
        {AppLanguage::en, "Connecting..."}, {AppLanguage::ru, "Подключаем..."}, {AppLanguage::zh, "正在连接..."},
        {AppLanguage::ar, "جارٍ الاتصال..."}};
    for (const auto& [language, note] : cases)
        EXPECT_EQ(nextConnectionState(idle, {T::connectStarted}, lookupAppLocalizations(language)).statusNote, QString(note));
}

TEST(ConnectionStateTable, TheMachineLogsEachTransitionWithItsReasonAndPublishesOnce) {
    LogCapture log;
    ConnectionStateMachine machine;
    std::vector<HomeConnectionState> seen;
    auto subscription = machine.view().subscribe([&](const HomeConnectionState& s) { seen.push_back(s); });
    machine.apply({T::connectStarted}, "user connect", en());
    machine.apply({T::tunnelReported, true}, "engine connection state", en());
    EXPECT_TRUE(log.contains("Connection disconnected -> connecting") || log.contains("Connection initial -> connecting"));
    EXPECT_TRUE(log.contains("on connect started: user connect"));
    EXPECT_TRUE(log.contains("connecting -> connecting on tunnel reported (up): engine connection state"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], st(P::connecting, true, true, false, "Connected"));
}

std::exception_ptr errorOf(auto&& error) { return std::make_exception_ptr(std::forward<decltype(error)>(error)); }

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
    EXPECT_EQ(vpnConflictDetails(conflict, en()),
              "An active VPN or system route conflicts with Zelvo VPN:\n\nDNS 10.0.0.1 via utun4\n\n"
              "Fix the conflicting route or turn off the VPN that owns it.");
    EXPECT_TRUE(vpnConflictDetails(conflict, lookupAppLocalizations(AppLanguage::ar)).startsWith("تم اكتشاف"));
    EXPECT_EQ(vpnConflictDetails(errorOf(StateError("  utun4 owns 0/1  ")), en()), "utun4 owns 0/1");
    // The prefix is matched case-sensitively.
    EXPECT_EQ(vpnConflictDetails(errorOf(RouteConfigException("bad state: utun4")), en()), "bad state: utun4");
}

class VpnConflictDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        new QVBoxLayout(window.get());
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(VpnConflictDialogTest, OneOkButtonAndABodyThatNamesNothingElseInEveryLanguage) {
    const std::tuple<AppLanguage, const char*, const char*, const char*> cases[] = {
        {AppLanguage::en, "Turn off another VPN", "OK", "Restore"},
        {AppLanguage::ru, "Отключите другой VPN", "Понятно", "Восстановить"},
        {AppLanguage::zh, "关闭其他 VPN", "知道了", "恢复"},
        {AppLanguage::ar, "أوقف VPN آخر", "حسنا", "استعادة"},
    };
    for (const auto& [language, title, ok, absentButton] : cases) {
        SCOPED_TRACE(languageCode(language));
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
        bool closed = false;
        auto show = [&]() -> QCoro::Task<> {
            auto dialog = showVpnConflictDialog(window.get(), "DNS 10.0.0.1 via utun4");
            co_await std::move(dialog);
            closed = true;
        };
        auto running = show();
        testing::drainEvents();
        auto* content = window->findChild<QWidget*>("vpnConflictDialog");
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->findChild<QLabel*>("title")->text(), QString(title));
        const QString body = content->findChild<QLabel*>("message")->text();
        EXPECT_EQ(content->findChild<QPlainTextEdit*>("details")->toPlainText(), "DNS 10.0.0.1 via utun4");
        EXPECT_FALSE(body.contains(QString(absentButton))) << body.toStdString();
        const auto buttons = content->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), QString(ok));
        EXPECT_EQ(content->isRightToLeft(), language == AppLanguage::ar);
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        ASSERT_TRUE(testing::spinUntil([&] { return closed; }));
    }
}

}  // namespace
}  // namespace zelvo
