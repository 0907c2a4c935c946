// What the home screen writes and which colour it chooses, from plain values: traffic and session
// texts, the traffic badge, the latency tiers, the route badges, the phase and the status texts.
#include <gtest/gtest.h>

#include "app/connection/home/ui/home_presentation.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {
namespace {

// 1024 * 1024 * 1024 bytes. The 64-bit type matters, as products such as kGiB * 2048 do not fit in
// 32 bits.
constexpr std::int64_t kGiB = 1073741824;

const AppLocalizations& en() { return lookupAppLocalizations(AppLanguage::en); }

// Zero and negative balances give "0". Below 1 GiB there are two decimals, so a quarter gives
// "0.25" and a single byte "0.00". From 1 GiB there is one decimal, from 10 GiB it is dropped for
// whole values ("10" but "12.5"), and from 100 GiB there are none, so 150.4 gives "150".
TEST(FormatTrafficGbTest, WritesTheBalanceWithTheDecimalsOfItsRange) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-5, "0"},
        {kGiB / 4, "0.25"},
        {1, "0.00"},
        {kGiB, "1.0"},
        {kGiB + 1, "1.0"},
        {kGiB * 5 / 2, "2.5"},
        {kGiB * 10, "10"},
        {kGiB * 25 / 2, "12.5"},
        {kGiB * 99, "99"},
        {static_cast<std::int64_t>(kGiB * 150.4), "150"},
        {kGiB * 100, "100"},
        {kGiB * 2048, "2048"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatTrafficGb(c.bytes), QString(c.text)) << c.bytes;
}

// Hours are padded to two digits but have no upper limit and never turn into days. For example, 5
// * 3600 + 3 * 60 + 7 = 18187 seconds gives "05:03:07", and 1000 hours plus 61 seconds gives
// "1000:01:01".
TEST(FormatSessionTimeTest, WritesHoursMinutesAndSecondsWithTwoDigitsAtLeast) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"},       {59, "00:00:59"},        {60, "00:01:00"},         {3599, "00:59:59"},
        {3600, "01:00:00"},    {5 * 3600 + 3 * 60 + 7, "05:03:07"},               {100 * 3600, "100:00:00"},
        {1000 * 3600 + 61, "1000:01:01"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatSessionTime(c.seconds), QString(c.text)) << c.seconds;
}

// The checks have an order. A balance of zero or less, or either exceeded flag, means ended, even
// with 50 GiB left. Next, a balance up to and including 1 GiB is low. One byte more already shows
// the balance, although it is still written as "1.0 GB".
TEST(TrafficBadgeTest, EndedThenLowThenTheBalance) {
    struct Case {
        std::int64_t balance;
        bool planExceeded;
        bool selectedExceeded;
        TrafficBadgeKind kind;
        const char* text;
    };
    const Case cases[] = {
        {0, false, false, TrafficBadgeKind::ended, "Traffic ended"},
        {-1, false, false, TrafficBadgeKind::ended, "Traffic ended"},
        {kGiB * 50, true, false, TrafficBadgeKind::ended, "Traffic ended"},
        {kGiB * 50, false, true, TrafficBadgeKind::ended, "Traffic ended"},
        {1, false, false, TrafficBadgeKind::low, "Low GB"},
        {kGiB, false, false, TrafficBadgeKind::low, "Low GB"},
        {kGiB + 1, false, false, TrafficBadgeKind::balance, "1.0 GB"},
        {kGiB * 5 / 2, false, false, TrafficBadgeKind::balance, "2.5 GB"},
    };
    for (const Case& c : cases) {
        // A new plan for each row keeps flags from an earlier row out of this one.
        TrafficPlanState plan;
        plan.trafficBalanceBytes = c.balance;
        plan.quotaLimitExceeded = c.planExceeded;
        // The kind and the finished look are separate calls with the same inputs, so checking both
        // shows that they agree on the case.
        EXPECT_EQ(trafficBadgeKindOf(plan, c.selectedExceeded), c.kind) << c.balance;
        const ChipLook look = trafficBadgeLook(plan, c.selectedExceeded, en());
        EXPECT_EQ(look.text, QString(c.text)) << c.balance;
        const QColor colour = c.kind == TrafficBadgeKind::ended ? homecolours::kRed
                              : c.kind == TrafficBadgeKind::low ? homecolours::kAmber
                                                                : homecolours::kGreen;
        EXPECT_EQ(look.colour, colour) << c.balance;
    }
    TrafficPlanState low;
    low.trafficBalanceBytes = kGiB;
    EXPECT_EQ(trafficBadgeLook(low, false, lookupAppLocalizations(AppLanguage::ru)).text, QString::fromUtf8("Мало GB"));
    // A default plan counts as ended, so a caller that has not filled in the balance gets this
    // text.
    EXPECT_EQ(trafficBadgeLook({}, false, lookupAppLocalizations(AppLanguage::zh)).text, QString::fromUtf8("GB 已用完"));
}

TEST(LatencyPillTest, GreyUntilMeasuredThenByTier) {
    struct Case {
        // Empty means not measured yet, which differs from a measured 0 ms: the first shows "..."
        // in grey, the second belongs to the good tier.
        std::optional<int> ms;
        const char* text;
        QColor colour;
    };
    // The rows sit on both sides of each limit. A limit belongs to the slower tier: 49 is good and
    // 50 fair, 99 fair and 100 slow, 149 slow and 150 bad.
    const Case cases[] = {
        {std::nullopt, "...", homecolours::kLatencyUnknown}, {0, "0 ms", homecolours::kLatencyGood},
        {49, "49 ms", homecolours::kLatencyGood},            {50, "50 ms", homecolours::kLatencyFair},
        {99, "99 ms", homecolours::kLatencyFair},            {100, "100 ms", homecolours::kLatencySlow},
        {149, "149 ms", homecolours::kLatencySlow},          {150, "150 ms", homecolours::kLatencyBad},
        {2500, "2500 ms", homecolours::kLatencyBad},
    };
    for (const Case& c : cases) {
        const ChipLook look = latencyPillLook(c.ms);
        EXPECT_EQ(look.text, QString(c.text));
        EXPECT_EQ(look.colour, c.colour) << c.text;
    }
}

// STANDARD adds no mode badge, so a usable standard route has no badges at all. "Not connectable"
// appears when the route is not connectable or its quota is exceeded, and only once when both are
// true, as in the last row.
TEST(RouteBadgesTest, ModeThenAvailabilityInThatOrder) {
    struct Case {
        const char* mode;
        bool connectable;
        bool exceeded;
        // Texts and colours are parallel lists in display order, so both need the same length.
        std::vector<QString> texts;
        std::vector<QColor> colours;
    };
    const Case cases[] = {
        {"STANDARD", true, false, {}, {}},
        {"ZELVO_5G", true, false, {"Zelvo 5G"}, {homecolours::kBlue}},
        {"GAMING", true, false, {"Gaming"}, {homecolours::kViolet}},
        {"STANDARD", false, false, {"Not connectable"}, {homecolours::kRed}},
        {"ZELVO_5G", true, true, {"Zelvo 5G", "Not connectable"}, {homecolours::kBlue, homecolours::kRed}},
        {"GAMING", false, true, {"Gaming", "Not connectable"}, {homecolours::kViolet, homecolours::kRed}},
    };
    for (const Case& c : cases) {
        ServerEntry entry;
        entry.mode = c.mode;
        entry.connectable = c.connectable;
        entry.quotaLimitExceeded = c.exceeded;
        const auto looks = routeBadgeLooks(entry, en());
        // The loop below indexes the expected lists by the actual size, so a mismatch has to stop
        // here.
        ASSERT_EQ(looks.size(), c.texts.size()) << c.mode;
        for (std::size_t i = 0; i < looks.size(); ++i) {
            EXPECT_EQ(looks[i].text, c.texts[i]);
            EXPECT_EQ(looks[i].colour, c.colours[i]);
        }
    }
    ServerEntry gaming;
    gaming.mode = "GAMING";
    // The mode badge comes first, so front() finds it whatever the default entry says about
    // availability.
    EXPECT_EQ(routeBadgeLooks(gaming, lookupAppLocalizations(AppLanguage::ar)).front().text, QString::fromUtf8("ألعاب"));
}

// By the results, disconnecting wins over everything, then a tunnel that is up, then busy. So
// connected with busy reads as connected, and connecting shows only while the tunnel is still
// down.
TEST(VisiblePhaseTest, ARunningDisconnectWinsThenAConnectThenTheTunnel) {
    struct Case {
        bool connected, busy, disconnecting;
        VisiblePhase phase;
        const char* statusText;
        const char* pill;
    };
    const Case cases[] = {
        {false, false, false, VisiblePhase::disconnected, "Tap to connect", "Not connected"},
        {false, true, false, VisiblePhase::connecting, "Connecting...", "Connecting..."},
        // The tunnel is up while the connect sequence still runs.
        {true, true, false, VisiblePhase::connected, "Connected", "Protected"},
        {true, false, false, VisiblePhase::connected, "Connected", "Protected"},
        {true, true, true, VisiblePhase::disconnecting, "Disconnecting...", "Disconnecting..."},
        {false, true, true, VisiblePhase::disconnecting, "Disconnecting...", "Disconnecting..."},
    };
    for (const Case& c : cases) {
        const VisiblePhase phase = visiblePhaseOf(c.connected, c.busy, c.disconnecting);
        EXPECT_EQ(phase, c.phase) << c.statusText;
        // True is the usual case here; with false the disconnected text changes from "Tap to
        // connect" to "Choose location", as checked after the loop.
        EXPECT_EQ(homeStatusText(phase, true, en()), QString(c.statusText));
        // The pill has its own wording: for a connected tunnel it says "Protected" where the
        // status text says "Connected".
        EXPECT_EQ(statusPillLook(phase, en()).text, QString(c.pill));
    }
    EXPECT_EQ(homeStatusText(VisiblePhase::disconnected, false, en()), QString("Choose location"));
    // The status text and the panel title differ in Russian.
    EXPECT_EQ(homeStatusText(VisiblePhase::disconnected, false, lookupAppLocalizations(AppLanguage::ru)),
              QString::fromUtf8("Выберите локацию"));
    EXPECT_EQ(statusPillLook(VisiblePhase::connecting, lookupAppLocalizations(AppLanguage::ru)).text,
              QString::fromUtf8("Подключение..."));
}

TEST(StatusNoteTest, OnlyErrorsAndReconnectNotesAreShown) {
    using N = StatusNote::Kind;
    // Each note is built from its kind alone. A restoring note without a set duration is still
    // shown below, so the kind decides, not the seconds.
    for (const N kind : {N::none, N::connected, N::disconnected}) EXPECT_FALSE(showsStatusNote({kind}));
    for (const N kind : {N::couldNotConnect, N::networkUnavailable, N::anotherVpn, N::restoring, N::couldNotRestore})
        EXPECT_TRUE(showsStatusNote({kind}));
}

// One colour is checked per phase, at different positions: the first for disconnected and
// connecting, the second for connected, the third for disconnecting. Each gradient must be long
// enough for the index used on it.
TEST(CardGradientTest, TheColoursCarryThePhase) {
    EXPECT_EQ(cardGradientOf(VisiblePhase::disconnected)[0], QColor(0xDC, 0x26, 0x26));
    EXPECT_EQ(cardGradientOf(VisiblePhase::connecting)[0], QColor(0xD9, 0x77, 0x06));
    EXPECT_EQ(cardGradientOf(VisiblePhase::connected)[1], QColor(0x16, 0xA3, 0x4A));
    EXPECT_EQ(cardGradientOf(VisiblePhase::disconnecting)[2], QColor(0x7F, 0x1D, 0x1D));
}

}  // namespace
}  // namespace zelvo
