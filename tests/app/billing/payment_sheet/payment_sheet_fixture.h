// A payments store on the demo gateway over TLS (methods with card, crypto and Telegram Stars,
// deposits that come back with a checkout link), a recording link opener, and what each payment
// call the gateway received asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/api/facades/payment_gateway_api.h"
#include "app/billing/payment_sheet/payment_sheet_state.h"
#include "app/billing/payments/payments_store.h"
#include "testing/backend/demo_billing.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/billing/payment_sheet/recording_link_opener.h"

namespace zelvo::testing {

// The start of the demo gateway's checkout links. Tests compare only this prefix and leave the
// rest of the link open.
inline constexpr const char* kCheckout = "https://pay.zelvo.test/checkout";

// A price of 0 makes a free plan, for which the sheet starts from its default amount.
inline SubscriptionPlan samplePlan(std::int64_t price = 350) {
    SubscriptionPlan plan;
    plan.id = "zelvo5g-30";
    plan.name = "Zelvo 5G";
    plan.price = price;
    plan.durationDays = 30;
    return plan;
}

// The price of 150 is what a deposit asks for, whatever amount was typed into the sheet.
inline TrafficPackageView samplePackage() {
    TrafficPackageView package;
    package.packageId = "pkg-50";
    package.displayName = "50 ГБ";
    package.displayNameEn = "50 GB";
    package.purchasedGb = 50;
    package.creditedGb = 50;
    package.priceRub = 150;
    return package;
}

class PaymentSheetFixture : public ApiFixture {
protected:
    // The order matters: tokens are stored before the client loads them, and the demo billing is
    // installed before the first call goes to it.
    void SetUp() override {
        ApiFixture::SetUp();
        storeTokens("access-1", "refresh-1", "user-1");
        runTask(client->loadStoredTokens());
        installDemoBilling(backend, [](const FakeGrpcCall&) { return true; }, {});
        gateway = std::make_unique<PaymentGatewayApi>(*client, nullptr);
        store = std::make_unique<PaymentsStore>(*gateway);
        // Waits for the answer, so a sheet created in a test finds the methods and currencies
        // already there.
        runTask(store->loadPaymentMethods());
    }
    // The payments store goes first; what it left in the event queue then runs while the base
    // fixture still stands.
    void TearDown() override {
        store.reset();
        drainEvents();
        ApiFixture::TearDown();
    }

    // Callbacks for the next frame are only collected, and run when a test calls `drawFrame`. The
    // lambda captures the fixture, so a sheet must not outlive it.
    PaymentSheetDependencies dependencies() {
        return {*store, RecordingLinkOpener::over(opener), TelegramLinkSettings{}, "direct",
                [this](std::function<void()> f) { nextFrame.push_back(std::move(f)); }};
    }
    // Runs what waits for the next frame.
    void drawFrame() {
        // Taken out before running: a callback that asks for another frame then lands in the
        // emptied list and waits for the next call, instead of changing the vector being walked.
        auto waiting = std::move(nextFrame);
        nextFrame.clear();
        for (auto& f : waiting) f();
        drainEvents();
    }

    // Each payment call the gateway received, as "<call> <amount> <kind> purpose=<p> plan=<id> package=<id>".
    std::vector<std::string> paymentCalls() const {
        // Grouped by call, not by time: fiat deposits, then crypto ones, then `InitDeposit`. A
        // plan paid before a top-up is therefore listed after it.
        std::vector<std::string> out;
        for (const auto& call : backend.callsTo(kPaymentGateway, "InitFiatDeposit"))
            out.push_back("InitFiatDeposit " + call.requestAs<paymentgateway::InitFiatDepositRequest>().amount_rub());
        for (const auto& call : backend.callsTo(kPaymentGateway, "InitCryptoDeposit")) {
            const auto request = call.requestAs<paymentgateway::InitCryptoDepositRequest>();
            out.push_back("InitCryptoDeposit " + request.amount_rub() + " " + request.network());
        }
        for (const auto& call : backend.callsTo(kPaymentGateway, "InitDeposit")) {
            const auto request = call.requestAs<paymentgateway::InitDepositRequest>();
            // Whatever is neither Stars nor crypto counts as fiat.
            std::string kind = request.has_telegram_stars() ? "stars"
                               : request.has_crypto()       ? "crypto:" + request.crypto().network()
                                                            : "fiat";
            std::string line = "InitDeposit " + request.amount_rub() + " " + kind;
            if (!request.purpose().empty()) line += " purpose=" + request.purpose();
            if (request.has_subscription_id()) line += " plan=" + request.subscription_id();
            // The package id travels as a request header, not in the message. A package paid by
            // card gives "InitDeposit 150 fiat purpose=traffic_package package=pkg-50".
            if (auto id = call.header("x-traffic-package-id")) line += " package=" + *id;
            out.push_back(line);
        }
        return out;
    }

    // Declared before the store built on it, so it is destroyed after it.
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> store;
    std::shared_ptr<RecordingLinkOpener> opener = std::make_shared<RecordingLinkOpener>();
    std::vector<std::function<void()>> nextFrame;
};

}  // namespace zelvo::testing
