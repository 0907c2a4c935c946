// The devices panel over the real account and payments stores on the demo backend (TLS), driven by
// clicks: the price and availability rules, seat statuses and dates, the first-frame load (a failed
// one keeps what is shown), removing a device (one request for a double click), cancelling a seat,
// and buying a seat through the real payment sheet, from the balance and by deposit.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include "app/account/devices/devices_panel.h"
#include "app/account/store/account_store.h"
#include "app/api/errors/error_texts.h"
#include "app/api/errors/payment_errors.h"
#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/billing/payment_sheet/payment_sheet_view.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/clamped_text.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/ui/snack_bar.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/demo_devices.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/billing/payment_sheet/recording_link_opener.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::kPaymentGateway;
using testing::kUserManager;
using testing::runTask;
using usermanager::DeviceLimitState;

// Seconds since the epoch for noon in the machine's own time zone. Noon is far from both
// midnights, so the date printed in local time is the given day in whatever zone the tests run.
std::int64_t localNoon(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toSecsSinceEpoch();
}

// Shows the devices panel over real stores that talk to the demo backend, and follows each click
// through to the requests sent and the rows redrawn. The backend answers in real time while the
// panel's own timing runs on a virtual scheduler, so tests wait with run, which moves both.
// Answers queued on the backend replace the demo ones for the next calls of that method. Request
// counts include those made during SetUp, so most checks compare a count taken before the action
// with one taken after it.
class DevicesPanelTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        testing::installDemoBackendData(backend);
        // The tokens must be stored before the client loads them, and loaded before the session is
        // refreshed. The refresh also leaves the account with a device-limit state, so a test that
        // needs none has to clear it.
        storeTokens(testing::kDemoAccessToken, testing::kDemoRefreshToken, testing::kDemoUserId);
        runTask(client->loadStoredTokens());
        xray = std::make_unique<XrayConnectionService>(*client);
        account = std::make_unique<AccountStore>(AccountStoreDependencies{*client, *xray, preferences, scheduler->clock(), {}});
        gateway = std::make_unique<PaymentGatewayApi>(*client, nullptr);
        payments = std::make_unique<PaymentsStore>(*gateway);
        runTask(account->refreshSession(), 30s);
        ASSERT_TRUE(account->hasSession());
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        new QVBoxLayout(window.get());
        AppLocalizations::provide(window.get(), AppLanguage::en);
        window->resize(530, 900);
    }
    // The panel and the payment sheet refer to the stores, so the window goes first and the events
    // it leaves behind are run while the stores still exist. The payments store then goes before
    // the gateway it uses.
    void TearDown() override {
        window.reset();
        drainEvents();
        payments.reset();
        gateway.reset();
        account.reset();
        ApiFixture::TearDown();
    }

    // The panel in the window, shown; its first frame's load runs once virtual time moves.
    DevicesPanel* showPanel() {
        DevicesPanelDependencies deps{*account, *payments, scheduler,
                                      [this](QWidget* host, PaymentSheetRequest request) {
                                          // A copy is kept for the tests before the request is
                                          // moved into the sheet; in the other order the recorded
                                          // one could be empty.
                                          requests.push_back(request);
                                          PaymentSheetDependencies sheet{*payments, testing::RecordingLinkOpener::over(opener),
                                                                         TelegramLinkSettings{}, "direct", {}, {}};
                                          return showPaymentSheetWith(host, std::move(sheet), std::move(request));
                                      },
                                      [this] { ++topUps; }, [this] { ++securityOpened; }};
        panel = new DevicesPanel(std::make_unique<DevicesPanelState>(std::move(deps)), window.get());
        window->layout()->addWidget(panel);
        window->show();
        drainEvents();
        return panel;
    }
    // The panel shown and its first frame's load answered.
    void showLoaded() {
        // The session set up earlier may already have listed the devices, so the count is taken
        // now and one more call is expected.
        const std::size_t before = callsTo("ListAccountDevices");
        showPanel();
        ASSERT_TRUE(run([&] { return callsTo("ListAccountDevices") == before + 1; }));
        // The count rises when the request reaches the backend, before the answer is back in the
        // panel. The condition never holds, so this simply runs both clocks for 50ms to let the
        // answer be applied.
        run([] { return false; }, 50ms);
    }
    // Runs the event loop and virtual time in small steps until `done` holds.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        // The limit is real time, while each step moves virtual time by 5ms and waits about 2ms
        // for the backend's threads. A limit of 50ms thus gives at most about 25 steps, or 125ms
        // of virtual time. The condition is tested before time moves, so one that already holds
        // costs no virtual time.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            drainEvents();
            if (done()) return true;
            scheduler->advance(5ms);
            QTest::qWait(2);
        }
        return done();
    }
    std::size_t callsTo(const char* call) const { return backend.callsTo(kUserManager, call).size(); }

    // Returns the first match that is visible within the window, so null means either absent or
    // hidden. A null `in` searches the whole panel: check a row before passing it, or a widget
    // from another row may be found.
    template <class T = QWidget>
    T* shown(const char* name, QWidget* in = nullptr) const {
        for (T* widget : (in ? in : panel)->findChildren<T*>(name))
            if (widget->isVisibleTo(window.get())) return widget;
        return nullptr;
    }
    // The shown rows of a kind, by their id property.
    std::vector<QWidget*> rows(const char* name) const {
        std::vector<QWidget*> out;
        for (QWidget* row : panel->findChildren<QWidget*>(name))
            if (row->isVisibleTo(window.get())) out.push_back(row);
        return out;
    }
    // Ids are compared as text. Null means that no visible row carries the id, which is also how a
    // test sees that a row has gone.
    QWidget* row(const char* name, const char* property, const QString& id) const {
        for (QWidget* r : rows(name))
            if (r->property(property).toString() == id) return r;
        return nullptr;
    }
    // The placeholder for a missing text differs from the empty string, so a label that is not
    // shown cannot pass for an empty one.
    QString text(const char* name, QWidget* in = nullptr) const {
        if (auto* label = shown<QLabel>(name, in)) return label->text();
        if (auto* clamped = shown<ClampedText>(name, in)) return clamped->text();
        return QString("<none>");
    }
    // The enabled state is deliberately left unchecked here: some tests click a disabled button to
    // show that nothing is sent.
    void click(QWidget* widget) const {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Empty when no snack bar is up, which tests use to check that a success says nothing.
    QString snackText() const {
        SnackBar* bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }
    PaymentSheet* sheet() const { return window->findChild<PaymentSheet*>(); }
    // The step is known by the object name of its view. With no sheet, or a sheet without a step
    // yet, the result is empty, so it can be polled while the sheet is still being prepared.
    static QString stepOf(PaymentSheet* sheet) { return sheet && sheet->stepView() ? sheet->stepView()->objectName() : QString(); }
    // Visibility is relative to the sheet, so widgets of a step that is not showing are passed
    // over. The sheet must not be null.
    template <class T = QWidget>
    static T* inSheet(PaymentSheet* sheet, const char* name) {
        for (T* widget : sheet->findChildren<T*>(name))
            if (widget->isVisibleTo(sheet)) return widget;
        return nullptr;
    }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> payments;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its parent, so it is valid only until TearDown resets the
    // window.
    DevicesPanel* panel = nullptr;
    std::shared_ptr<testing::RecordingLinkOpener> opener = std::make_shared<testing::RecordingLinkOpener>();
    std::vector<PaymentSheetRequest> requests;
    int topUps = 0;
    int securityOpened = 0;
};

TEST(DevicesPanelValuesTest, SeatDatesAndStatusesInTheirLanguages) {
    // Zero and negative times count as no date and give an empty text rather than a day in 1970 or
    // before.
    EXPECT_EQ(formatSeatDate(0), "");
    EXPECT_EQ(formatSeatDate(-5), "");
    EXPECT_EQ(formatSeatDate(localNoon(2026, 3, 5)), "05.03.2026");

    usermanager::ExtraDeviceSeatInfo seat;
    seat.set_expires_at_unix(localNoon(2026, 3, 5));
    struct Case {
        bool grace;
        std::int64_t graceEnd;
        bool canceled;
        AppLanguage language;
        const char* text;
    };
    const Case cases[] = {
        {false, 0, false, AppLanguage::en, "Extra seat renews on 05.03.2026"},
        {false, 0, false, AppLanguage::zh, "额外名额将在 05.03.2026 续费"},
        {false, 0, false, AppLanguage::ru, "Место продлится 05.03.2026"},
        {false, 0, true, AppLanguage::en, "Seat canceled, active until 05.03.2026"},
        {true, localNoon(2026, 3, 8), false, AppLanguage::en, "Payment needed, grace until 08.03.2026"},
        // A grace end of 0 falls back to the expiry; grace wins over a cancellation.
        {true, 0, true, AppLanguage::ar, "الدفع مطلوب، فترة السماح حتى 05.03.2026"},
        // Outside grace the grace end is not read.
        {false, localNoon(2026, 3, 8), true, AppLanguage::en, "Seat canceled, active until 05.03.2026"},
    };
    // One seat message serves all the cases, so each round sets all three varying fields;
    // otherwise a grace end from one case would leak into the next. The expiry stays at 5 March
    // throughout.
    for (const auto& c : cases) {
        seat.set_in_grace(c.grace);
        seat.set_grace_expires_at_unix(c.graceEnd);
        seat.set_canceled(c.canceled);
        EXPECT_EQ(seatStatusText(seat, lookupAppLocalizations(c.language)), QString::fromUtf8(c.text));
    }
}

TEST_F(DevicesPanelTest, ThePriceDecidesBetweenTheSeatOfferAndTheTrialHint) {
    // Virtual time is never advanced in this test, so the panel's first load does not start and
    // the demo answer cannot overwrite the states set below.
    showPanel();
    struct Case {
        const char* name;
        std::optional<std::string> price;  // none: no state held
        bool unavailable;
        const char* shownPrice;
    };
    // A price counts only as a whole positive number once outer spaces are removed: \" 149 \" and
    // \"0149\" both read as 149, while \"149.00\" and \"+149\" make seats unavailable. Having no
    // state differs from an empty price: the first shows the default of 99, the second the trial
    // hint.
    const Case cases[] = {
        {"no state", std::nullopt, false, "99"},
        {"whole", "149", false, "149"},
        {"spaces around", " 149 ", false, "149"},
        {"leading zeros", "0149", false, "149"},
        {"decimals", "149.00", true, nullptr},
        {"zero", "0", true, nullptr},
        {"negative", "-5", true, nullptr},
        {"signed", "+149", true, nullptr},
        {"empty", "", true, nullptr},
        {"words", "free", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.price) {
            DeviceLimitState state;
            state.set_effective_limit(3);
            state.set_active_device_count(1);
            state.set_extra_seat_price_rub(*c.price);
            account->setDeviceLimitState(state);
        } else {
            account->setDeviceLimitState(std::nullopt);
        }
        drainEvents();
        EXPECT_EQ(seatsUnavailable(account->deviceLimitState().value()), c.unavailable);
        // With a state the counter reads active devices over the effective limit, here 1 of 3.
        // Without one it falls back to 0 of 2.
        const QString counter = c.price ? "1/3" : "0/2";
        EXPECT_EQ(text("devices_counter"), counter);
        EXPECT_EQ(text("devices_used_value"), counter);
        if (c.unavailable) {
            EXPECT_EQ(text("devices_price_line"), "Extra devices are unavailable on the trial plan.");
            EXPECT_EQ(text("profile_devices_extra_seat_locked"), "Buy a full subscription to add a seat");
            EXPECT_EQ(shown("devices_add_seat"), nullptr);
        } else {
            // The text says 2 included devices even where the state's limit is 3, so that number
            // is not taken from the effective limit.
            EXPECT_EQ(text("devices_price_line"),
                      QString("2 devices are included. One extra seat for 31 days costs %1 ₽.").arg(c.shownPrice));
            EXPECT_EQ(shown("profile_devices_extra_seat_locked"), nullptr);
            ASSERT_NE(shown<QPushButton>("devices_add_seat"), nullptr);
            EXPECT_TRUE(shown<QPushButton>("devices_add_seat")->isEnabled());
            EXPECT_EQ(shown<QPushButton>("devices_add_seat")->text(), "Add device seat");
        }
        // The states set here carry neither seats nor devices, so no row may remain from the
        // account's earlier state.
        EXPECT_TRUE(rows("devices_seat").empty());
        EXPECT_TRUE(rows("devices_device").empty());
    }
}

TEST_F(DevicesPanelTest, TheDemoAccountsDevicesAndSeatAreLoadedAfterTheFirstFrame) {
    // Drops the state that the session refresh left, so that the rows below can only come from the
    // panel's own load.
    account->setDeviceLimitState(std::nullopt);
    const std::size_t before = callsTo("ListAccountDevices");
    showPanel();
    // Events have run but virtual time has not moved, so the load has not started and the panel
    // shows its values for no state.
    EXPECT_EQ(text("devices_counter"), "0/2");
    ASSERT_TRUE(run([&] { return rows("devices_device").size() == 2; }));
    EXPECT_EQ(callsTo("ListAccountDevices"), before + 1);
    EXPECT_EQ(text("title"), "Devices");
    // Two devices are in use, and the limit of 3 is the 2 included ones plus the single extra
    // seat.
    EXPECT_EQ(text("devices_counter"), "2/3");
    EXPECT_EQ(text("devices_price_line"), "2 devices are included. One extra seat for 31 days costs 99 ₽.");
    EXPECT_EQ(shown("devices_balance_warning"), nullptr);

    QWidget* mac = row("devices_device", "deviceId", "dev-demo-1");
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(text("devices_device_name", mac), "Mac");
    EXPECT_EQ(text("devices_device_platform", mac), "macos");
    EXPECT_EQ(text("devices_this_device", mac), "This device");
    // The device the user is on cannot be removed from here, so its row has no button.
    EXPECT_EQ(shown("devices_remove", mac), nullptr);
    QWidget* phone = row("devices_device", "deviceId", "dev-demo-2");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(shown("devices_this_device", phone), nullptr);
    ASSERT_NE(shown<QPushButton>("devices_remove", phone), nullptr);
    EXPECT_EQ(shown<QPushButton>("devices_remove", phone)->text(), "Remove");

    const auto seats = rows("devices_seat");
    ASSERT_EQ(seats.size(), 1u);
    const auto& seat = account->deviceLimitState().value()->extra_seats(0);
    // The expected date is built from the expiry the store holds, so the test does not depend on a
    // fixed day in the demo data.
    EXPECT_EQ(text("devices_seat_status", seats[0]), "Extra seat renews on " + formatSeatDate(seat.expires_at_unix()));
    EXPECT_EQ(shown<QPushButton>("devices_seat_cancel", seats[0])->text(), "Cancel");

    // Later frames load nothing more: the panel redraws only from what the store publishes.
    run([] { return false; }, 200ms);
    EXPECT_EQ(callsTo("ListAccountDevices"), before + 1);
}

TEST_F(DevicesPanelTest, AFailedLoadKeepsWhatThePanelShows) {
    // Held from the session refresh; the first frame's load fails, then one is refused.
    ASSERT_TRUE(account->deviceLimitState().value());
    backend.enqueueError(kUserManager, "ListAccountDevices", grpc::StatusCode::UNAVAILABLE, "down");
    const std::size_t before = callsTo("ListAccountDevices");
    showPanel();
    ASSERT_TRUE(run([&] { return callsTo("ListAccountDevices") == before + 1; }));
    // The call has been counted, but its failure still has to travel back before the unchanged
    // rows prove anything.
    run([] { return false; }, 100ms);
    EXPECT_EQ(text("devices_counter"), "2/3");
    EXPECT_EQ(rows("devices_device").size(), 2u);
    EXPECT_EQ(rows("devices_seat").size(), 1u);

    usermanager::ListAccountDevicesResponse refused;
    refused.set_success(false);
    refused.set_error_code("internal");
    // The refused answer carries a state of its own with a limit of 9 and no devices. If it were
    // applied despite the refusal, the counter would read 0/9.
    refused.mutable_device_limit_state()->set_effective_limit(9);
    backend.enqueue<usermanager::ListAccountDevicesResponse>(kUserManager, "ListAccountDevices", refused);
    runTask(account->loadDevices());
    drainEvents();
    EXPECT_EQ(text("devices_counter"), "2/3");
    EXPECT_EQ(rows("devices_device").size(), 2u);
}

TEST_F(DevicesPanelTest, RemovingADeviceSendsOneRequestForADoubleClickThenReloads) {
    // An assertion that fails inside a helper leaves only that helper. This wrapper stops the test
    // as well, before it uses rows that were never loaded.
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    const std::size_t loads = callsTo("ListAccountDevices");
    auto* remove = shown<QPushButton>("devices_remove", row("devices_device", "deviceId", "dev-demo-2"));
    ASSERT_NE(remove, nullptr);
    click(remove);
    // The mark is set within the click itself, before any answer, and that closes the gap in which
    // a second click could send another request.
    EXPECT_TRUE(panel->state().removing("dev-demo-2"));
    EXPECT_FALSE(remove->isEnabled());
    // A second click before anything has answered, and a second request of the state itself, send
    // nothing.
    click(remove);
    // Calling the state directly goes round the disabled button, so this shows that the state
    // itself turns down a removal already under way.
    spawn(panel->state().removeDevice("dev-demo-2"), "test.removeDevice");

    ASSERT_TRUE(run([&] { return !panel->state().removing("dev-demo-2"); }));
    EXPECT_EQ(callsTo("RemoveAccountDevice"), 1u);
    EXPECT_EQ(backend.callsTo(kUserManager, "RemoveAccountDevice")[0].requestAs<usermanager::RemoveAccountDeviceRequest>().device_id(),
              "dev-demo-2");
    // A successful removal is followed by exactly one new load, and the row and the counter then
    // follow from its answer.
    EXPECT_EQ(callsTo("ListAccountDevices"), loads + 1);
    EXPECT_EQ(rows("devices_device").size(), 1u);
    EXPECT_EQ(text("devices_counter"), "1/3");
    EXPECT_EQ(snackText(), "");
}

TEST_F(DevicesPanelTest, AFailedRemovalSaysWhyAndKeepsTheDevice) {
    usermanager::RemoveAccountDeviceResponse refused;
    refused.set_success(false);
    refused.set_error_code("device_not_found");
    refused.set_message("device not found");
    struct Case {
        const char* name;
        std::function<void()> answer;
        QString text;
    };
    // A refusal is explained by the text for its error code, while a call that never got an answer
    // shows a fixed text. Both cases use the same device, which works only because the first
    // failure leaves it in place.
    const Case cases[] = {
        {"refused",
         [&] { backend.enqueue<usermanager::RemoveAccountDeviceResponse>(kUserManager, "RemoveAccountDevice", refused); },
         signInErrorMessage("device_not_found", "device not found", lookupAppLocalizations(AppLanguage::en))},
        {"unreachable",
         [&] { backend.enqueueError(kUserManager, "RemoveAccountDevice", grpc::StatusCode::UNAVAILABLE, "down"); },
         "Could not remove the device. Try again."},
    };
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        const std::size_t loads = callsTo("ListAccountDevices");
        click(shown<QPushButton>("devices_remove", row("devices_device", "deviceId", "dev-demo-2")));
        ASSERT_TRUE(run([&] { return !panel->state().removing("dev-demo-2"); }));
        EXPECT_EQ(snackText(), c.text);
        // A failed removal does not reload the list, so the rows seen here are the ones from
        // before.
        EXPECT_EQ(callsTo("ListAccountDevices"), loads);
        EXPECT_EQ(rows("devices_device").size(), 2u);
        // The device can be removed again.
        EXPECT_TRUE(shown<QPushButton>("devices_remove", row("devices_device", "deviceId", "dev-demo-2"))->isEnabled());
    }
    // An empty text for this code would equal the result for no snack bar, and the refused case
    // could pass without any message being shown.
    EXPECT_FALSE(signInErrorMessage("device_not_found", "device not found").isEmpty());
}

TEST_F(DevicesPanelTest, CancellingASeatShowsTheStateTheAnswerCarries) {
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    const std::size_t loads = callsTo("ListAccountDevices");
    // Read before the click, because the answer replaces the state. The cancelled seat must keep
    // this date.
    const std::int64_t expiry = account->deviceLimitState().value()->extra_seats(0).expires_at_unix();
    click(shown<QPushButton>("devices_seat_cancel", rows("devices_seat")[0]));
    // Cancelling marks the whole panel as busy, unlike a removal, which marks one device. Adding a
    // seat is therefore blocked until the answer arrives.
    EXPECT_TRUE(panel->state().busy());
    EXPECT_FALSE(shown<QPushButton>("devices_add_seat")->isEnabled());
    ASSERT_TRUE(run([&] { return !panel->state().busy(); }));
    EXPECT_EQ(backend.callsTo(kUserManager, "CancelExtraDeviceSeat")[0].requestAs<usermanager::CancelExtraDeviceSeatRequest>().seat_id(),
              "seat-demo-1");
    ASSERT_EQ(rows("devices_seat").size(), 1u);
    EXPECT_EQ(text("devices_seat_status", rows("devices_seat")[0]), "Seat canceled, active until " + formatSeatDate(expiry));
    EXPECT_EQ(shown("devices_seat_cancel", rows("devices_seat")[0]), nullptr);
    EXPECT_TRUE(shown<QPushButton>("devices_add_seat")->isEnabled());
    // The new status came with the answer to the cancellation, so no separate load is sent.
    EXPECT_EQ(callsTo("ListAccountDevices"), loads);

    // A refusal that says how the seats stand still shows it, with the payment error text.
    usermanager::CancelExtraDeviceSeatResponse refused;
    refused.set_success(false);
    refused.set_error_code("seat_not_found");
    // Starts from a copy of the current state, so the seat cancelled above stays and the new one
    // makes two.
    DeviceLimitState state = *account->deviceLimitState().value();
    state.set_extra_seat_balance_attention_required(true);
    auto* grace = state.add_extra_seats();
    grace->set_seat_id("seat-grace");
    grace->set_in_grace(true);
    grace->set_renewal_enabled(true);
    // No grace end is set, so the status falls back to this expiry and reads 05.03.2026.
    grace->set_expires_at_unix(localNoon(2026, 3, 5));
    *refused.mutable_device_limit_state() = state;
    backend.enqueue<usermanager::CancelExtraDeviceSeatResponse>(kUserManager, "CancelExtraDeviceSeat", refused);
    // The cancelled seat no longer has a button, so the request is made through the state.
    spawn(panel->state().cancelSeat("seat-demo-1"), "test.cancelSeat");
    ASSERT_TRUE(run([&] { return !panel->state().busy(); }));
    EXPECT_EQ(snackText(), paymentErrorMessage("seat_not_found", "", lookupAppLocalizations(AppLanguage::en)));
    ASSERT_NE(shown("devices_balance_warning"), nullptr);
    EXPECT_EQ(text("devices_balance_warning_text"),
              "Not enough balance for an extra device seat. Top up within 3 days to keep it active.");
    ASSERT_NE(row("devices_seat", "seatId", "seat-grace"), nullptr);
    EXPECT_EQ(text("devices_seat_status", row("devices_seat", "seatId", "seat-grace")),
              "Payment needed, grace until 05.03.2026");
    ASSERT_NE(shown("devices_seat_cancel", row("devices_seat", "seatId", "seat-grace")), nullptr);

    // A failed call: the fixed text, the seats as they were.
    backend.enqueueError(kUserManager, "CancelExtraDeviceSeat", grpc::StatusCode::DEADLINE_EXCEEDED, "slow");
    spawn(panel->state().cancelSeat("seat-grace"), "test.cancelSeat");
    ASSERT_TRUE(run([&] { return !panel->state().busy(); }));
    EXPECT_EQ(snackText(), "Could not cancel the device seat. Try again.");
    // The failed call carries no state, so the cancelled seat and the one in grace both remain.
    EXPECT_EQ(rows("devices_seat").size(), 2u);
}

TEST_F(DevicesPanelTest, AddingASeatOpensThePaymentSheetForTheSeatAndBuysItFromTheBalance) {
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    const std::size_t methods = backend.callsTo(kPaymentGateway, "ListPaymentMethods").size();
    const std::size_t balance = backend.callsTo(kPaymentGateway, "GetMyAccount").size();
    click(shown<QPushButton>("devices_add_seat"));
    // The panel is busy while it fetches the payment methods and the balance, and is free again
    // once the sheet is open.
    EXPECT_TRUE(panel->state().busy());
    EXPECT_FALSE(shown<QPushButton>("devices_add_seat")->isEnabled());
    click(shown<QPushButton>("devices_add_seat"));  // nothing more while it prepares
    ASSERT_TRUE(run([&] { return stepOf(sheet()) == "method"; }));
    EXPECT_FALSE(panel->state().busy());
    EXPECT_EQ(backend.callsTo(kPaymentGateway, "ListPaymentMethods").size(), methods + 1);
    EXPECT_EQ(backend.callsTo(kPaymentGateway, "GetMyAccount").size(), balance + 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].purpose, "extra_device_seat");
    EXPECT_EQ(requests[0].fixedAmount, std::optional<std::string>("99"));
    EXPECT_FALSE(requests[0].showCardMethod);
    EXPECT_FALSE(requests[0].plan);
    EXPECT_FALSE(requests[0].trafficPackage);
    EXPECT_FALSE(requests[0].telegramLinked);
    // No bank card for a seat; the balance pays it.
    PaymentSheet* paying = sheet();
    EXPECT_EQ(inSheet(paying, "payment_method_card"), nullptr);
    ASSERT_NE(inSheet(paying, "payment_method_crypto"), nullptr);
    ASSERT_NE(inSheet(paying, "subscription_pay_balance"), nullptr);
    // Telegram is not linked: its locked choice leads to the account security.
    ASSERT_NE(inSheet(paying, "telegram_stars_link_prompt_button"), nullptr);
    click(inSheet(paying, "telegram_stars_link_prompt_button"));
    EXPECT_EQ(securityOpened, 1);

    const auto before = std::chrono::system_clock::now();
    // The idempotency key ends in the virtual clock's milliseconds. Virtual time moves only inside
    // run, so the key matches this value only if it is made during the click; one step later it
    // would be 5 higher.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->clock()->now().time_since_epoch()).count();
    click(inSheet(paying, "subscription_pay_balance"));
    ASSERT_TRUE(run([&] { return stepOf(sheet()) == "success"; }));
    const auto after = std::chrono::system_clock::now();
    const auto purchases = backend.callsTo(kUserManager, "PurchaseExtraDeviceSeat");
    ASSERT_EQ(purchases.size(), 1u);
    const std::string key = purchases[0].requestAs<usermanager::PurchaseExtraDeviceSeatRequest>().idempotency_key();
    EXPECT_EQ(key, "extra-device-seat-" + std::to_string(millis));
    ASSERT_TRUE(purchases[0].deadline);
    // Call deadlines use the real clock, so the expected 15 seconds are measured from the moments
    // just before and after the purchase, with 200ms to spare on each side.
    EXPECT_GE(*purchases[0].deadline, before + 15s - 200ms);
    EXPECT_LE(*purchases[0].deadline, after + 15s + 200ms);
    EXPECT_EQ(inSheet<QLabel>(sheet(), "payment_result_title")->text(), "Device seat added!");
    // The bought seat shows before the sheet closes.
    EXPECT_EQ(rows("devices_seat").size(), 2u);
    // The extra seat raises the limit from 3 to 4 while the devices in use stay at 2. This already
    // holds with the success step still open.
    EXPECT_EQ(text("devices_counter"), "2/4");

    const std::size_t loads = callsTo("ListAccountDevices");
    click(inSheet(sheet(), "payment_done_button"));
    // Closing the finished sheet makes the panel load the devices once more.
    ASSERT_TRUE(run([&] { return callsTo("ListAccountDevices") == loads + 1; }));
    EXPECT_EQ(topUps, 0);
}

TEST_F(DevicesPanelTest, ADepositForASeatCarriesItsPurpose) {
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    click(shown<QPushButton>("devices_add_seat"));
    ASSERT_TRUE(run([&] { return stepOf(sheet()) == "method"; }));
    click(inSheet(sheet(), "payment_method_crypto"));
    // No waiting is needed here: choosing the method switches to the form within the click.
    ASSERT_EQ(stepOf(sheet()), "form");
    auto* submit = inSheet<QPushButton>(sheet(), "payment_submit_button");
    ASSERT_NE(submit, nullptr);
    EXPECT_EQ(submit->text(), "Pay 99.00 ₽ for seat");
    click(submit);
    ASSERT_TRUE(run([&] { return stepOf(sheet()) == "success"; }));
    const auto deposits = backend.callsTo(kPaymentGateway, "InitDeposit");
    ASSERT_EQ(deposits.size(), 1u);
    const auto request = deposits[0].requestAs<paymentgateway::InitDepositRequest>();
    EXPECT_EQ(request.purpose(), "extra_device_seat");
    // The seat price of 99 is sent with two decimals, the same amount the button shows.
    EXPECT_EQ(request.amount_rub(), "99.00");
    EXPECT_TRUE(request.has_crypto());
    // Paying by deposit sends no purchase request from the app; the purpose in the deposit is what
    // ties the money to the seat.
    EXPECT_TRUE(backend.callsTo(kUserManager, "PurchaseExtraDeviceSeat").empty());
}

TEST_F(DevicesPanelTest, AShortBalanceOpensTheTopUpAndTheSheetShowsThePaymentError) {
    usermanager::PurchaseExtraDeviceSeatResponse refused;
    refused.set_success(false);
    refused.set_insufficient_funds(true);
    refused.set_error_code("insufficient_funds");
    refused.set_message("insufficient funds");
    // Queued answers are used in order, one for each purchase: the first round is refused for lack
    // of funds, the second for another reason.
    backend.enqueue<usermanager::PurchaseExtraDeviceSeatResponse>(kUserManager, "PurchaseExtraDeviceSeat", refused);
    usermanager::PurchaseExtraDeviceSeatResponse other;
    other.set_success(false);
    other.set_error_code("seat_limit_reached");
    backend.enqueue<usermanager::PurchaseExtraDeviceSeatResponse>(kUserManager, "PurchaseExtraDeviceSeat", other);
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    const QString expected[] = {
        paymentErrorMessage("insufficient_funds", "insufficient funds", lookupAppLocalizations(AppLanguage::en)),
        paymentErrorMessage("seat_limit_reached", "", lookupAppLocalizations(AppLanguage::en))};
    // Running totals: the first refusal opens the top-up once, and the second must not open it
    // again.
    const int topUpsAfter[] = {1, 1};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        click(shown<QPushButton>("devices_add_seat"));
        ASSERT_TRUE(run([&] { return stepOf(sheet()) == "method"; }));
        click(inSheet(sheet(), "subscription_pay_balance"));
        ASSERT_TRUE(run([&] { return stepOf(sheet()) == "payment-error-step"; }));
        EXPECT_EQ(inSheet<QLabel>(sheet(), "payment_error_message")->text(), expected[i]);
        EXPECT_EQ(topUps, topUpsAfter[i]);
        EXPECT_EQ(rows("devices_seat").size(), 1u);
        sheet()->state().close();
        // Both must hold before the next round: a sheet still closing would be found in place of
        // the new one, and a busy panel ignores the add button.
        ASSERT_TRUE(run([&] { return sheet() == nullptr && !panel->state().busy(); }));
    }
}

}  // namespace
}  // namespace zelvo
