// The demo backend serves one signed-in account through every read call the app makes at start, and
// the answers agree with each other.
#include <gtest/gtest.h>

#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/payment_values.h"
#include "app/api/facades/xray_connection_service.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/demo_billing.h"
#include "testing/backend/demo_store_confirmations.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using testing::runTask;

class DemoAccountTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        testing::installDemoBackendData(backend);
    }
};

TEST_F(DemoAccountTest, EveryStartReadAnswersTheSignedInAccountCoherently) {
    PaymentGatewayApi payments(*client, nullptr);
    XrayConnectionService xray(*client);

    // Signed out, the account's reads are refused and the session stays empty.
    EXPECT_THROW(runTask(client->getMe()), GrpcError);
    EXPECT_TRUE(runTask(client->getClientVersionPolicy("")).success());

    runTask(client->authenticate(usermanager::AuthenticateRequest()));
    EXPECT_EQ(client->cachedUserId(), testing::kDemoUserId);

    const auto me = runTask(client->getMe());
    const auto self = runTask(client->getSelfInfo());
    const auto plans = runTask(client->listSubscriptions());
    const auto snapshot = runTask(xray.getClientAppSnapshot());
    const auto account = runTask(payments.getMyAccount());
    const auto devices = runTask(client->listAccountDevices());
    const auto transactions = runTask(payments.listMyAccountTransactions(20));
    for (bool success : {me.success(), self.success(), plans.success(), snapshot.success(), account.success(),
                         devices.success(), transactions.success(), runTask(client->getAutoRenewStatus()).success(),
                         runTask(client->getTrafficAutoTopUpStatus()).success(),
                         runTask(client->getChannelSubscriptionRewardStatus()).success(),
                         runTask(client->getReferralInfo()).success(), runTask(client->getSupportInfo("en")).success(),
                         runTask(payments.getStatus()).success(), runTask(payments.listPaymentMethods()).success(),
                         runTask(payments.listMyDeposits()).success(), runTask(payments.getCardBindingStatus()).success()})
        EXPECT_TRUE(success);

    // One user, one plan, one balance.
    EXPECT_EQ(self.user_id(), me.user_id());
    EXPECT_EQ(snapshot.profile().user_id(), me.user_id());
    EXPECT_EQ(account.user_id(), me.user_id());
    EXPECT_EQ(self.subscription_id(), me.subscription_id());
    bool planListed = false;
    for (const auto& plan : plans.subscriptions()) planListed = planListed || plan.id() == me.subscription_id();
    EXPECT_TRUE(planListed);
    EXPECT_EQ(account.balance(), me.balance());
    double sum = 0;
    for (const auto& t : accountTransactionsOf(transactions)) sum += std::stod(t.amountRub);
    EXPECT_DOUBLE_EQ(sum, std::stod(me.balance()));
    EXPECT_EQ(devices.device_limit_state().active_device_count(), devices.device_limit_state().devices_size());
    EXPECT_EQ(self.traffic_balance_bytes(), snapshot.quota().balance_bytes());
}

// The demo's money moves: purchases from the balance (a repeated key is charged once), a purchase the
// balance does not cover, the promo code once, a deposit that waits for payment; the balance, the
// profile and the history agree after each. Bought traffic and a confirmed top-up show in the account.
TEST_F(DemoAccountTest, TheDemoWalletKeepsBalanceProfileAndHistoryInStep) {
    PaymentGatewayApi payments(*client, nullptr);
    XrayConnectionService xray(*client);
    runTask(client->authenticate(usermanager::AuthenticateRequest()));
    const auto balance = [&] { return runTask(payments.getMyAccount()).balance(); };
    const auto historySize = [&] { return runTask(payments.listMyAccountTransactions(50)).transactions_size(); };
    ASSERT_EQ(balance(), "350.00");
    const int before = historySize();
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    ASSERT_EQ(runTask(client->getSelfInfo()).traffic_balance_bytes(), 18 * kGiB);

    const auto package = runTask(xray.purchaseTrafficPackageWithBalance("key-1", "gb-10"));
    EXPECT_TRUE(package.success());
    EXPECT_EQ(package.package().package_id(), "gb-10");
    EXPECT_EQ(package.traffic_balance_bytes(), 28 * kGiB);
    EXPECT_TRUE(runTask(xray.purchaseTrafficPackageWithBalance("key-1", "gb-10")).success());  // a retry
    EXPECT_EQ(balance(), "200.00");
    EXPECT_EQ(runTask(client->getMe()).balance(), "200.00");
    EXPECT_EQ(historySize(), before + 1);
    // The 10 GB bought are in the traffic, once, wherever the app reads it.
    const auto self = runTask(client->getSelfInfo());
    EXPECT_EQ(self.traffic_balance_bytes(), 28 * kGiB);
    EXPECT_EQ(self.traffic_total_bytes(), 35 * kGiB);
    EXPECT_EQ(runTask(xray.getClientAppSnapshot()).quota().balance_bytes(), 28 * kGiB);

    const auto tooDear = runTask(client->purchaseSubscriptionWithBalance("key-2", "standard-365"));
    EXPECT_FALSE(tooDear.success());
    EXPECT_TRUE(tooDear.insufficient_funds());
    EXPECT_EQ(tooDear.error_code(), "insufficient_funds");

    EXPECT_TRUE(runTask(payments.applyPromoCode(testing::kDemoPromoCode, "")).applied());
    EXPECT_TRUE(runTask(payments.applyPromoCode(testing::kDemoPromoCode, "")).already_redeemed());
    EXPECT_THROW(runTask(payments.applyPromoCode("NOPE", "")), PaymentError);
    EXPECT_EQ(balance(), "300.00");

    const auto deposit = runTask(payments.initCryptoDeposit("500.00", "TRC20"));
    EXPECT_FALSE(deposit.payment_url().empty());
    EXPECT_FALSE(deposit.qr_code().empty());
    EXPECT_EQ(runTask(payments.listMyDeposits()).deposits(0).status(), "pending");
    EXPECT_THROW(runTask(payments.initFiatDeposit("0.00")), PaymentError);
    EXPECT_EQ(balance(), "300.00");

    // A top-up the demo App Store confirmed is credited once; a repeat of its confirmation is not.
    const AppleInAppPurchaseData topUp{"", testing::kDemoStoreTopUpProduct, "receipt", "purchase-1", "store-key-1",
                                       "app_store"};
    EXPECT_TRUE(runTask(client->confirmAppleBalanceTopUp(topUp)).success());
    EXPECT_EQ(balance(), "800.00");
    EXPECT_TRUE(runTask(client->confirmAppleBalanceTopUp(topUp)).already_processed());
    EXPECT_EQ(balance(), "800.00");
    EXPECT_EQ(runTask(client->getMe()).balance(), "800.00");

    EXPECT_TRUE(runTask(client->claimChannelSubscriptionReward()).claimed());
    EXPECT_EQ(runTask(client->claimChannelSubscriptionReward()).error_code(), "channel_reward_already_claimed");
    EXPECT_TRUE(runTask(client->getChannelSubscriptionRewardStatus()).claimed());
}

}  // namespace
}  // namespace zelvo
