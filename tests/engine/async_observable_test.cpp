/*
 * Checks that an Observable calls its listeners inside set() itself, and what happens when a
 * listener changes the observable while it is being told. The tests subscribe lambdas that write
 * to locals, call set(), and compare what was recorded with the exact calls expected, so order and
 * missing calls both show. No event loop is run: everything is checked right after set() returns.
 * The last tests replace the equality that decides what a change is, and read through a view that
 * cannot set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/async/observable.h"
#include "tests/engine/async_test_helpers.h"

namespace zelvo {
namespace {

TEST(ObservableTest, NotifiesSynchronouslyAndOnlyOnChange) {
    Observable<std::string> status{"idle"};
    std::vector<std::string> seen;
    auto subscription = status.subscribe([&](const std::string& v) { seen.push_back(v); });
    // Five calls give three notifications: the first "idle" equals the starting value and the
    // second "connecting" equals the one before it. Subscribing does not notify either, or seen
    // would begin with "idle".
    for (const char* next : {"idle", "connecting", "connecting", "connected", "idle"}) status.set(next);
    EXPECT_EQ(seen, (std::vector<std::string>{"connecting", "connected", "idle"}));
    EXPECT_EQ(status.value(), "idle");

    subscription.cancel();
    status.set("connecting");
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(status.value(), "connecting");
}

TEST(ObservableTest, ListenersMayUnsubscribeThemselvesAndOthersWhileNotified) {
    Observable<int> value{0};
    std::vector<std::string> log;
    // Declared before the lambdas because the first listener cancels two of these handles by
    // reference, its own among them.
    Subscription first, second, third;
    first = value.subscribe([&](int v) {
        log.push_back("first" + std::to_string(v));
        first.cancel();
        third.cancel();
    });
    second = value.subscribe([&](int v) { log.push_back("second" + std::to_string(v)); });
    third = value.subscribe([&](int v) { log.push_back("third" + std::to_string(v)); });
    // Subscribed during a notification: hears the next change only.
    Subscription late;
    auto subscriber = value.subscribe([&](int) {
        // The isActive() check keeps this to one late listener: in the second round it is already
        // subscribed and is left alone.
        if (!late.isActive()) late = value.subscribe([&](int v) { log.push_back("late" + std::to_string(v)); });
    });

    // In round 1 the first listener cancels itself and third, so third is skipped although its
    // turn was still to come. In round 2 second is still there and late hears its first change.
    value.set(1);
    value.set(2);

    EXPECT_EQ(log, (std::vector<std::string>{"first1", "second1", "second2", "late2"}));
}

TEST(ObservableTest, ASetFromInsideANotificationWinsOverTheOuterRound) {
    Observable<int> level{0};
    std::vector<int> clampSeen, displaySeen;
    // Subscribed before display, so the nested set(10) runs its whole round while the outer round
    // still has display to tell about 50.
    auto clamp = level.subscribe([&](int v) {
        clampSeen.push_back(v);
        if (v > 10) level.set(10);
    });
    auto display = level.subscribe([&](int v) { displaySeen.push_back(v); });

    level.set(50);

    // The nested round tells clamp 10, which is not above 10 and so ends the recursion, then tells
    // display 10. Back in the outer round, display is no longer told 50.
    EXPECT_EQ(clampSeen, (std::vector<int>{50, 10}));
    EXPECT_EQ(displaySeen, (std::vector<int>{10}));  // never left showing the older 50
    EXPECT_EQ(level.value(), 10);
}

TEST(ObservableTest, AListenerMayDestroyTheObservable) {
    auto value = std::make_unique<Observable<int>>(0);
    std::vector<int> seen;
    // Comes first, so the Observable is gone before the other listener's turn. set() must finish
    // the round without the object it was called on, and both subscriptions outlive that object.
    auto destroyer = value->subscribe([&](int) { value.reset(); });
    auto other = value->subscribe([&](int v) { seen.push_back(v); });
    value->set(1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(seen, (std::vector<int>{1}));
}

TEST(ObservableTest, AThrowingListenerIsReportedAndTheOthersAreStillNotified) {
    testing::UncaughtCapture uncaught;
    Observable<int> value{0};
    int seen = 0;
    auto failing = value.subscribe([](int) { throw FormatError("bad value"); });
    auto other = value.subscribe([&](int v) { seen = v; });
    // The exception does not leave set(); it goes to the uncaught-error handler and the round
    // continues.
    value.set(3);
    EXPECT_EQ(seen, 3);
    ASSERT_EQ(uncaught.reports.size(), 1u);
    EXPECT_EQ(uncaught.reports[0].textForm, "FormatException: bad value");
    EXPECT_EQ(uncaught.reports[0].context, "Observable listener");
}

// A value type without operator==, compared by a given equality: every new list counts as a change.
struct ServerList {
    std::vector<std::string> names;
};
struct NeverEqual {
    bool operator()(const ServerList&, const ServerList&) const { return false; }
};

TEST(ObservableTest, AGivenEqualityDecidesWhatIsAChange) {
    Observable<ServerList, NeverEqual> servers;
    int notifications = 0;
    auto subscription = servers.subscribe([&](const ServerList&) { ++notifications; });
    // Both lists hold the same name, yet NeverEqual makes each set() a change, hence two
    // notifications.
    servers.set({{"nl-1"}});
    servers.set({{"nl-1"}});
    EXPECT_EQ(notifications, 2);
}

// Only the owner of an Observable can set it; what it hands out is a view.
template <class O>
concept Settable = requires(O& o) { o.set(1); };
static_assert(Settable<Observable<int>>);
static_assert(!Settable<ObservableView<int>>);
static_assert(!Settable<const ObservableView<int>>);

TEST(ObservableTest, AViewReadsAndListensToItsOwnersValue) {
    Observable<int> owned{1};
    // The view is const, so reading and subscribing must both work without write access.
    const ObservableView<int> view = owned.view();
    std::vector<int> seen;
    auto subscription = view.subscribe([&](int v) { seen.push_back(v); });
    owned.set(2);
    owned.set(2);
    EXPECT_EQ(view.value(), 2);
    // Another view of the same observable sees the same value and the same listeners.
    EXPECT_EQ(owned.view().value(), 2);
    subscription.cancel();
    // The cancelled listener misses 3, but the view still reads it: a view follows its owner's
    // value and is not a snapshot.
    owned.set(3);
    EXPECT_EQ(seen, (std::vector<int>{2}));
    EXPECT_EQ(view.value(), 3);
}

}  // namespace
}  // namespace zelvo
