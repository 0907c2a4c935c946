// The transaction history sheet over a payments store on the fake gateway (TLS), driven by clicks:
// the spinner while the first load runs, the rows in the server's order, the list kept during a
// refresh, the store's error text or the empty-list text when there is nothing to show, and closing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/api/facades/payment_gateway_api.h"
#include "app/billing/history/transaction_history_page.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/ui/modal_sheet.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;
using testing::kPaymentGateway;
using testing::runTask;
using testing::spinUntil;
using History = paymentgateway::ListMyAccountTransactionsResponse;

// Replies are queued and recorded calls are looked up under this one name, so both sides have to
// use it; another string would leave the page's request without its reply.
constexpr const char* kCall = "ListMyAccountTransactions";

// Builds a successful answer whose rows cycle through the arrays with i % 3: history(1) is the 500
// deposit alone, and history(3) adds the -299 purchase and the -20 refund. The tests give
// successive answers different row counts, so the number of rows on screen tells which answer is
// shown.
History history(int rows) {
    History answer;
    answer.set_success(true);
    const char* kinds[] = {"deposit", "subscription_purchase", "refund"};
    const char* amounts[] = {"500", "-299", "-20"};
    for (int i = 0; i < rows; ++i) {
        auto* tx = answer.add_transactions();
        tx->set_kind(kinds[i % 3]);
        tx->set_amount_rub(amounts[i % 3]);
        // Reason and creation time stay unset, so the details line checked below is the fallback
        // "Account transaction" followed by the provider, with no date part.
        tx->set_provider("card");
    }
    return answer;
}

class TransactionHistoryPageTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The tokens have to be in storage before the client loads them on the next line, so these
        // two calls keep their order.
        storeTokens("access-1", "refresh-1", "user-1");
        runTask(client->loadStoredTokens());
        gateway = std::make_unique<PaymentGatewayApi>(*client, nullptr);
        store = std::make_unique<PaymentsStore>(*gateway);
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        // The window owns the layout as its parent, so the plain new needs no matching delete.
        new QVBoxLayout(window.get());
        AppLocalizations::provide(window.get(), AppLanguage::en);
        window->resize(530, 810);
        window->show();
    }
    // The window goes first, while the store handed to its sheet still exists. The queued events
    // are then run before the base fixture takes down what they may still use.
    void TearDown() override {
        window.reset();
        testing::drainEvents();
        ApiFixture::TearDown();
    }

    // Opens the sheet; gives the page in it.
    TransactionHistoryPage* open() {
        // The sheet's task ends only when the sheet closes, so it is spawned and not awaited. The
        // page is looked up straight afterwards, which relies on the task building it before it
        // first suspends.
        spawn(showTransactionHistorySheet(window.get(), *store), "test.transactionHistory");
        auto* page = window->findChild<TransactionHistoryPage*>();
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Also serves as the signal that a load has ended: the button is off while a load runs and on
    // again after it, whether rows or an error came back.
    bool refreshEnabled(TransactionHistoryPage* page) const { return page->refreshButton()->isEnabled(); }

    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> store;
    std::unique_ptr<QWidget> window;
};

TEST_F(TransactionHistoryPageTest, ItLoadsFiftyShowsTheRowsAndKeepsThemDuringARefresh) {
    // The reply is queued before the sheet opens because opening starts the load. The delay keeps
    // that load running long enough for the spinner and the disabled button to be checked.
    backend.enqueue<History>(kPaymentGateway, kCall, FakeReply<History>(history(3)).withDelay(200ms));
    TransactionHistoryPage* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "profile_transaction_history_sheet");
    EXPECT_EQ(page->shownArea(), "loading");
    EXPECT_FALSE(refreshEnabled(page));
    ASSERT_TRUE(spinUntil([&] { return page->shownArea() == "list"; }));
    EXPECT_EQ(backend.callsTo(kPaymentGateway, kCall).front().requestAs<paymentgateway::ListMyAccountTransactionsRequest>().limit(),
              50u);
    const auto rows = page->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->kindText(), "Top-up");
    EXPECT_EQ(rows[0]->amountText(), "+500,00 ₽");
    EXPECT_FALSE(rows[0]->debit());
    EXPECT_EQ(rows[1]->amountText(), "-299,00 ₽");
    EXPECT_TRUE(rows[1]->debit());
    // A refund is neither a debit nor a top-up, so the server's -20 loses its minus and gets no
    // plus.
    EXPECT_EQ(rows[2]->amountText(), "20,00 ₽");
    EXPECT_EQ(rows[0]->detailsText(), "Account transaction · Bank card");
    EXPECT_TRUE(refreshEnabled(page));

    // A refresh keeps the old list on screen until the new one comes.
    backend.enqueue<History>(kPaymentGateway, kCall, FakeReply<History>(history(1)).withDelay(200ms));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    EXPECT_FALSE(refreshEnabled(page));
    EXPECT_EQ(page->shownArea(), "list");
    EXPECT_EQ(page->rows().size(), 3);
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);  // disabled: sends nothing
    ASSERT_TRUE(spinUntil([&] { return refreshEnabled(page); }));
    // Three rows become one, so the new answer replaces the old list and is not appended to it.
    EXPECT_EQ(page->rows().size(), 1);
    EXPECT_EQ(backend.callsTo(kPaymentGateway, kCall).size(), 2u);
}

TEST_F(TransactionHistoryPageTest, NothingToShowShowsTheErrorTextOrTheEmptyText) {
    // The status text "connect failed" must not reach the screen; the page shows the store's
    // general payment text in its place.
    backend.enqueueError(kPaymentGateway, kCall, grpc::StatusCode::UNAVAILABLE, "connect failed");
    TransactionHistoryPage* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return refreshEnabled(page); }));
    EXPECT_EQ(page->shownArea(), "message");
    EXPECT_EQ(page->messageText(), "Could not process the payment. Try again.");

    History none;
    none.set_success(true);
    backend.enqueue<History>(kPaymentGateway, kCall, FakeReply<History>(none).withDelay(200ms));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // With no rows to keep, a refresh goes back to the spinner and does not leave the old error
    // standing.
    EXPECT_EQ(page->shownArea(), "loading");
    ASSERT_TRUE(spinUntil([&] { return refreshEnabled(page); }));
    EXPECT_EQ(page->shownArea(), "message");
    EXPECT_EQ(page->messageText(), "No transactions yet.");
}

TEST_F(TransactionHistoryPageTest, CloseEndsTheSheetAndReopeningShowsTheLastListWhileItReloads) {
    backend.enqueue<History>(kPaymentGateway, kCall, history(2));
    bool closed = false;
    // This lambda is a coroutine that uses its captures after it resumes, so the closure and the
    // locals it refers to must outlive the run. The flag is set only once the awaited sheet has
    // ended.
    auto showing = [&]() -> QCoro::Task<> {
        auto sheet = showTransactionHistorySheet(window.get(), *store);
        co_await std::move(sheet);
        closed = true;
    };
    spawn(showing, "test.transactionHistory");
    auto* page = window->findChild<TransactionHistoryPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 2; }));
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    // Both conditions matter: the task has finished and the old page has left the window.
    // Otherwise the lookup in open() could find the closed page again.
    ASSERT_TRUE(spinUntil([&] { return closed && !window->findChild<TransactionHistoryPage*>(); }));

    backend.enqueue<History>(kPaymentGateway, kCall, FakeReply<History>(history(3)).withDelay(200ms));
    TransactionHistoryPage* again = open();
    ASSERT_NE(again, nullptr);
    // The second sheet gets the same store, which still holds the two rows of the first load, so
    // the list shows at once although a new load is running.
    EXPECT_EQ(again->shownArea(), "list");
    EXPECT_EQ(again->rows().size(), 2);
    EXPECT_FALSE(refreshEnabled(again));
    ASSERT_TRUE(spinUntil([&] { return again->rows().size() == 3; }));
}

TEST_F(TransactionHistoryPageTest, ArabicLaysTheSheetOutRightToLeftWithItsTexts) {
    // Replaces the English texts given in SetUp, and comes before the sheet is opened so that the
    // page is built with the Arabic ones.
    AppLocalizations::provide(window.get(), AppLanguage::ar);
    window->setLayoutDirection(Qt::RightToLeft);
    backend.enqueue<History>(kPaymentGateway, kCall, history(1));
    TransactionHistoryPage* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 1; }));
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(page->rows()[0]->kindText(), QString::fromUtf8("شحن"));
    EXPECT_EQ(page->rows()[0]->amountText(), "+500,00 ₽");
    // The kind sits on the reading side's start: right of the amount.
    auto* kind = page->rows()[0]->findChild<QWidget*>("kind");
    auto* amount = page->rows()[0]->findChild<QWidget*>("amount");
    // Both left edges are mapped into the page, because positions relative to different parents
    // could not be compared.
    EXPECT_GT(kind->mapTo(page, QPoint()).x(), amount->mapTo(page, QPoint()).x());
}

}  // namespace
}  // namespace zelvo
