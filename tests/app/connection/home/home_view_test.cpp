// The home screen's views offscreen: what the connection card shows in each connection state, the
// connect button's look, pulse and presses, the location panel, the one- and two-column page, the
// shell's width limits, the stars, and that every animation stops when the window is hidden.
#include <QAbstractAnimation>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "app/connection/home/ui/bird_view.h"
#include "app/connection/home/ui/connect_button.h"
#include "app/connection/home/ui/connection_card.h"
#include "app/connection/home/ui/home_chips.h"
#include "app/connection/home/ui/home_page_view.h"
#include "app/connection/home/ui/home_shell.h"
#include "app/connection/home/ui/location_panel.h"
#include "app/connection/home/ui/star_field_view.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/kept_text_label.h"
#include "app/shell/ui/painters/painter_animations.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/ui/text_direction.h"
#include "tests/support/event_loop.h"
#include "tests/support/paint_counter.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kGiB = 1073741824;

// A frame that gives `view` the texts and direction of `language`, as the app's frame does.
class Frame {
public:
    explicit Frame(QWidget* view, AppLanguage language = AppLanguage::en) : top_(std::make_unique<QWidget>()) {
        applyAppTheme(top_.get());
        auto* layout = new QVBoxLayout(top_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        AppLocalizations::provide(top_.get(), language);
        applyLayoutDirection(top_.get(), language == AppLanguage::ar);
    }
    ~Frame() { applyLayoutDirection(nullptr, false); }
    QWidget* top() const { return top_.get(); }

private:
    std::unique_ptr<QWidget> top_;
};

template <class T>
T* child(const QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

ServerEntry germany(std::optional<int> latency = 42) {
    ServerEntry entry;
    entry.id = 1;
    entry.name = "Frankfurt";
    entry.code = "DE";
    entry.mode = "STANDARD";
    entry.latencyMs = latency;
    return entry;
}

TrafficPlanState balance(std::int64_t bytes) {
    TrafficPlanState plan;
    plan.planMode = "ZELVO_5G";
    plan.trafficBalanceBytes = bytes;
    return plan;
}

struct CardCase {
    const char* name;
    bool connected, busy, disconnecting;
    const char* statusText;
    const char* pill;
    QColor pillColour;
    QColor buttonFill;
    bool buttonEnabled;
    bool sessionShown;
    bool disconnectShown;
    bool disconnectEnabled;
    bool latencyShown;
};

TEST(ConnectionCardTest, ShowsEachConnectionState) {
    const CardCase cases[] = {
        {"idle", false, false, false, "Tap to connect", "Not connected", homecolours::kWhite,
         faded(homecolours::kWhite, 0.3), true, false, false, false, false},
        {"connecting", false, true, false, "Connecting...", "Connecting...", homecolours::kAmber, homecolours::kAmber,
         false, false, false, false, false},
        // The engine reported the tunnel up; the connect sequence has not ended yet.
        {"tunnel up, sequence running", true, true, false, "Connected", "Protected", homecolours::kGreen,
         homecolours::kGreen, false, true, true, false, true},
        {"connected", true, false, false, "Connected", "Protected", homecolours::kGreen, homecolours::kGreen, true, true,
         true, true, true},
        {"disconnecting", true, true, true, "Disconnecting...", "Disconnecting...", homecolours::kRed, homecolours::kRed,
         false, false, true, false, true},
    };
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto* card = new ConnectionCard(scheduler);
    Frame frame(card);
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionCardInputs inputs;
        inputs.connected = c.connected;
        inputs.busy = c.busy;
        inputs.disconnecting = c.disconnecting;
        inputs.selected = germany();
        inputs.connectedSeconds = 3661;
        card->setInputs(inputs);
        EXPECT_EQ(child<QLabel>(card, "statusText")->text(), QString(c.statusText));
        auto* pill = child<StatusPill>(card, "statusPill");
        EXPECT_EQ(pill->text(), QString(c.pill));
        EXPECT_EQ(pill->colour(), c.pillColour);
        EXPECT_EQ(card->connectButton()->look().fill, c.buttonFill);
        EXPECT_EQ(card->connectButton()->isEnabled(), c.buttonEnabled);
        auto* session = child<QLabel>(card, "sessionTime");
        EXPECT_EQ(session->isVisibleTo(card), c.sessionShown);
        if (c.sessionShown) EXPECT_EQ(session->text(), QString("01:01:01"));
        auto* disconnect = child<QPushButton>(card, "disconnectButton");
        EXPECT_EQ(disconnect->isVisibleTo(card), c.disconnectShown);
        if (c.disconnectShown) EXPECT_EQ(disconnect->isEnabled(), c.disconnectEnabled);
        EXPECT_EQ(disconnect->text(), QString("Disconnect"));
        EXPECT_EQ(child<ValuePill>(card, "cardLatency")->isVisibleTo(card), c.latencyShown);
        EXPECT_EQ(child<ElidedText>(card, "locationTitle")->text(), QString("Germany"));
    }
}

// The card's gradient is drawn once per size and phase: the frames of the button and the stars above
// it reuse the picture, and the right colours are still there after a change of phase or size.
TEST(ConnectionCardTest, TheBackgroundIsDrawnOncePerSizeAndPhaseAndReused) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto* card = new ConnectionCard(scheduler);
    Frame frame(card);
    frame.top()->resize(530, 810);
    frame.top()->show();
    // Left of every star and of the content.
    const auto corner = [&] { return card->grab().toImage().pixelColor(4, card->height() / 2); };
    const auto show = [&](bool connected) {
        ConnectionCardInputs inputs;
        inputs.connected = connected;
        inputs.selected = germany();
        card->setInputs(inputs);
    };
    show(false);
    const QColor disconnected = corner();
    const int drawn = card->backgroundPictures();
    scheduler->advance(1000ms);  // some frames of the button's clock and of the stars'
    testing::drainEvents();
    for (int i = 0; i < 3; ++i) card->grab();
    EXPECT_EQ(card->backgroundPictures(), drawn) << "the frames drew the gradient again";

    show(true);
    const QColor connected = corner();
    EXPECT_NE(connected, disconnected);
    EXPECT_EQ(card->backgroundPictures(), drawn + 1);
    frame.top()->resize(560, 810);
    testing::drainEvents();
    card->grab();
    EXPECT_EQ(card->backgroundPictures(), drawn + 2);
}

// The narrow card's gradient covers all of it, so the frames of the button and the stars repaint
// nothing of the page beneath; wide, its rounded corners let the page show through.
TEST(ConnectionCardTest, TheFramesOfANarrowCardRepaintNothingBeneathIt) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto* card = new ConnectionCard(scheduler);
    Frame frame(card);
    frame.top()->setAutoFillBackground(true);
    frame.top()->resize(530, 810);
    ConnectionCardInputs inputs;
    inputs.connected = true;
    inputs.selected = germany();
    card->setInputs(inputs);
    frame.top()->show();
    testing::drainEvents();
    testing::PaintCounter page;
    testing::PaintCounter onCard;
    frame.top()->installEventFilter(&page);
    card->installEventFilter(&onCard);
    scheduler->advance(1000ms);
    testing::drainEvents();
    EXPECT_GT(onCard.paints, 10) << "the button and the stars stood still";
    EXPECT_EQ(page.paints, 0) << "a frame repainted the page under the card";

    // Wide, the page must be painted behind the rounded corners before the card.
    card->setWide(true);
    EXPECT_FALSE(card->testAttribute(Qt::WA_OpaquePaintEvent));
    card->setWide(false);
    EXPECT_TRUE(card->testAttribute(Qt::WA_OpaquePaintEvent));
}

// Every second of the session the card is given its inputs again: only the session time is painted
// anew, not the chips and the title whose texts stayed the same.
TEST(ConnectionCardTest, ASecondOfTheSessionRepaintsOnlyTheSessionTime) {
    auto* card = new ConnectionCard(std::make_shared<VirtualScheduler>());
    Frame frame(card);
    frame.top()->resize(530, 810);
    ConnectionCardInputs inputs;
    inputs.connected = true;
    inputs.selected = germany();
    inputs.trafficPlan = balance(5 * kGiB);
    inputs.connectedSeconds = 61;
    card->setInputs(inputs);
    frame.top()->show();
    testing::drainEvents();
    std::vector<std::unique_ptr<testing::PaintCounter>> counters;
    const auto counted = [&](QWidget* widget) {
        counters.push_back(std::make_unique<testing::PaintCounter>());
        widget->installEventFilter(counters.back().get());
        return counters.back().get();
    };
    const auto* time = counted(child<QLabel>(card, "sessionTime"));
    std::vector<const testing::PaintCounter*> still;
    for (const char* name : {"statusPill", "trafficBadge", "cardLatency", "locationTitle", "statusText"})
        still.push_back(counted(child<QWidget>(card, name)));
    inputs.connectedSeconds = 62;
    card->setInputs(inputs);
    testing::drainEvents();
    EXPECT_GE(time->paints, 1);
    for (const auto* counter : still) EXPECT_EQ(counter->paints, 0);
    // A text that does change is painted.
    inputs.selected->latencyMs = 48;
    card->setInputs(inputs);
    testing::drainEvents();
    EXPECT_GE(still[2]->paints, 1) << "the latency stood still";
}

// The stars twinkle behind the wrapped status text and session time: each is drawn into its picture
// once per text, and the stars' frames repaint them from it.
TEST(ConnectionCardTest, TheStarsRepaintTheWrappedTextsFromTheirPictures) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto* card = new ConnectionCard(scheduler);
    Frame frame(card);
    frame.top()->resize(530, 810);
    ConnectionCardInputs inputs;
    inputs.connected = true;
    inputs.selected = germany();
    inputs.connectedSeconds = 61;
    card->setInputs(inputs);
    frame.top()->show();
    testing::drainEvents();
    auto* status = child<KeptTextLabel>(card, "statusText");
    auto* time = child<KeptTextLabel>(card, "sessionTime");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(time, nullptr);
    const int statusPictures = status->pictures();
    const int timePictures = time->pictures();
    EXPECT_GE(statusPictures, 1);
    testing::PaintCounter statusPaints;
    testing::PaintCounter timePaints;
    status->installEventFilter(&statusPaints);
    time->installEventFilter(&timePaints);
    for (int i = 0; i < 40; ++i) {
        scheduler->advance(100ms);
        testing::drainEvents();
    }
    EXPECT_GT(statusPaints.paints + timePaints.paints, 5) << "no star twinkled behind the texts";
    EXPECT_EQ(status->pictures(), statusPictures);
    EXPECT_EQ(time->pictures(), timePictures);

    // A new second is a new picture, drawn once.
    inputs.connectedSeconds = 62;
    card->setInputs(inputs);
    testing::drainEvents();
    time->grab();
    EXPECT_EQ(time->pictures(), timePictures + 1);
}

TEST(ConnectionCardTest, WithoutASelectionNothingShowsUnderTheStatusText) {
    auto* card = new ConnectionCard(std::make_shared<VirtualScheduler>());
    Frame frame(card);
    card->setInputs({});
    EXPECT_EQ(child<QLabel>(card, "statusText")->text(), QString("Choose location"));
    EXPECT_FALSE(child<QLabel>(card, "sessionTime")->isVisibleTo(card));
    EXPECT_FALSE(child<ElidedText>(card, "locationTitle")->isVisibleTo(card));
    EXPECT_FALSE(child<QPushButton>(card, "disconnectButton")->isVisibleTo(card));
}

// A header button without an action is disabled and drawn faded: it does not look like one that
// answers. Measured on the pixmaps the buttons draw in their modes (light over the dark card).
TEST(ConnectionCardTest, ADisabledHeaderButtonIsDrawnFaded) {
    auto* card = new ConnectionCard(std::make_shared<VirtualScheduler>());
    Frame frame(card);
    card->setHeaderActions(false, true);
    auto* settings = child<QToolButton>(card, "settingsButton");
    auto* profile = child<QToolButton>(card, "profileButton");
    ASSERT_FALSE(settings->isEnabled());
    ASSERT_TRUE(profile->isEnabled());
    // The brightest pixel of each icon in the mode its button draws it, weighed by its opacity.
    const auto brightest = [](QToolButton* button) {
        const QIcon::Mode mode = button->isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QImage drawn =
            button->icon().pixmap(button->iconSize(), mode).toImage().convertToFormat(QImage::Format_ARGB32);
        int best = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb pixel = drawn.pixel(x, y);
                best = std::max(best, qGray(pixel) * qAlpha(pixel) / 255);
            }
        return best;
    };
    EXPECT_GT(brightest(profile), 200);
    EXPECT_LT(brightest(settings), 160);
    EXPECT_EQ(settings->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(profile->cursor().shape(), Qt::PointingHandCursor);
}

TEST(ConnectionCardTest, TheLatencyIsWhiteOrRedWhileUnstableAndOnlyOnceMeasured) {
    auto* card = new ConnectionCard(std::make_shared<VirtualScheduler>());
    Frame frame(card);
    ConnectionCardInputs inputs;
    inputs.connected = true;
    inputs.selected = germany(87);
    card->setInputs(inputs);
    auto* latency = child<ValuePill>(card, "cardLatency");
    EXPECT_EQ(latency->text(), QString("87 ms"));
    EXPECT_EQ(latency->colour(), homecolours::kWhite);
    inputs.connectionUnstable = true;
    card->setInputs(inputs);
    EXPECT_EQ(latency->colour(), homecolours::kRed);
    inputs.selected = germany(std::nullopt);
    card->setInputs(inputs);
    EXPECT_FALSE(latency->isVisibleTo(card));
}

TEST(ConnectionCardTest, TheTrafficBadgeShowsOnlyWithTrafficInfoAndCountsTheSelectedQuota) {
    auto* card = new ConnectionCard(std::make_shared<VirtualScheduler>());
    Frame frame(card);
    auto* badge = child<TrafficBadge>(card, "trafficBadge");
    ConnectionCardInputs inputs;
    inputs.selected = germany();
    card->setInputs(inputs);
    EXPECT_FALSE(badge->isVisibleTo(card));

    inputs.trafficPlan = balance(kGiB + 1);
    card->setInputs(inputs);
    EXPECT_TRUE(badge->isVisibleTo(card));
    EXPECT_EQ(badge->text(), QString("1.0 GB"));
    EXPECT_EQ(badge->colour(), homecolours::kGreen);

    inputs.selected->quotaLimitExceeded = true;
    card->setInputs(inputs);
    EXPECT_EQ(badge->text(), QString("Traffic ended"));
    EXPECT_EQ(badge->colour(), homecolours::kRed);
}

TEST(ConnectionCardTest, ThePressesReachTheirSignalsOnlyWhileEnabled) {
    auto* card = new ConnectionCard(std::make_shared<VirtualScheduler>());
    Frame frame(card);
    frame.top()->resize(530, 810);
    frame.top()->show();
    QSignalSpy connects(card, &ConnectionCard::connectPressed);
    QSignalSpy disconnects(card, &ConnectionCard::disconnectPressed);
    QSignalSpy settings(card, &ConnectionCard::settingsPressed);
    QSignalSpy profile(card, &ConnectionCard::profilePressed);
    ConnectionCardInputs inputs;
    inputs.selected = germany();
    card->setInputs(inputs);
    ConnectButton* button = card->connectButton();
    const QPoint centre = button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(connects.count(), 1);
    // Outside the circle, inside the widget's corner: no press.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(connects.count(), 1);

    inputs.busy = true;
    card->setInputs(inputs);
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(connects.count(), 1);

    inputs.connected = true;
    inputs.busy = false;
    card->setInputs(inputs);
    QTest::mouseClick(child<QPushButton>(card, "disconnectButton"), Qt::LeftButton);
    EXPECT_EQ(disconnects.count(), 1);
    inputs.busy = inputs.disconnecting = true;
    card->setInputs(inputs);
    QTest::mouseClick(child<QPushButton>(card, "disconnectButton"), Qt::LeftButton);
    EXPECT_EQ(disconnects.count(), 1);

    QTest::mouseClick(child<QToolButton>(card, "settingsButton"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(card, "profileButton"), Qt::LeftButton);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(profile.count(), 1);
}

TEST(ConnectionCardTest, ArabicTextsRightToLeft) {
    auto* card = new ConnectionCard(std::make_shared<VirtualScheduler>());
    Frame frame(card, AppLanguage::ar);
    ConnectionCardInputs inputs;
    inputs.connected = true;
    inputs.selected = germany();
    card->setInputs(inputs);
    EXPECT_TRUE(card->isRightToLeft());
    EXPECT_EQ(child<QLabel>(card, "statusText")->text(), QString::fromUtf8("متصل"));
    EXPECT_EQ(child<StatusPill>(card, "statusPill")->text(), QString::fromUtf8("محمي"));
    EXPECT_EQ(child<QPushButton>(card, "disconnectButton")->text(), QString::fromUtf8("قطع الاتصال"));
}

TEST(ConnectionCardTest, TheGradientCarriesThePhase) {
    auto* card = new ConnectionCard(std::make_shared<VirtualScheduler>());
    Frame frame(card);
    frame.top()->resize(530, 700);
    struct Case {
        bool connected, busy, disconnecting;
        QColor topLeft;
    };
    const Case cases[] = {{false, false, false, QColor(0xDC, 0x26, 0x26)},
                          {false, true, false, QColor(0xD9, 0x77, 0x06)},
                          {true, false, false, QColor(0x05, 0x96, 0x69)},
                          {true, true, true, QColor(0xEA, 0x58, 0x0C)}};
    for (const Case& c : cases) {
        ConnectionCardInputs inputs;
        inputs.connected = c.connected;
        inputs.busy = c.busy;
        inputs.disconnecting = c.disconnecting;
        card->setInputs(inputs);
        const QImage image = card->grab().toImage();
        const QColor pixel = image.pixelColor(1, 1);
        EXPECT_NEAR(pixel.red(), c.topLeft.red(), 4) << c.topLeft.name().toStdString();
        EXPECT_NEAR(pixel.green(), c.topLeft.green(), 4) << c.topLeft.name().toStdString();
        EXPECT_NEAR(pixel.blue(), c.topLeft.blue(), 4) << c.topLeft.name().toStdString();
    }
}

TEST(ConnectButtonTest, LookAndPulseByPhase) {
    struct Case {
        VisiblePhase phase;
        QColor ring;
        BirdVisualState mascot;
        bool pulses;
        std::chrono::milliseconds period;
        int rings;
    };
    const Case cases[] = {
        {VisiblePhase::disconnected, faded(homecolours::kWhite, 0.5), BirdVisualState::idle, false, 2800ms, 3},
        {VisiblePhase::connecting, homecolours::kRingAmber, BirdVisualState::connecting, true, 1400ms, 3},
        {VisiblePhase::connected, homecolours::kRingGreen, BirdVisualState::connected, true, 2800ms, 4},
        {VisiblePhase::disconnecting, homecolours::kRingRed, BirdVisualState::connecting, true, 1050ms, 3},
    };
    QWidget window;
    auto* button = new ConnectButton(&window);
    window.show();
    for (const Case& c : cases) {
        button->setPhase(c.phase, true);
        EXPECT_EQ(button->look().ring, c.ring);
        EXPECT_EQ(button->look().mascot, c.mascot);
        EXPECT_EQ(button->look().ringCount, c.rings);
        EXPECT_EQ(button->pulseRunning(), c.pulses);
        if (c.pulses) EXPECT_EQ(button->pulsePeriod(), c.period);
        EXPECT_EQ(button->overlayShown(), c.phase == VisiblePhase::disconnecting);
    }
}

TEST(ConnectButtonTest, ACreatedRunningButtonPulsesOnceShownAndStopsWhileHidden) {
    QWidget window;
    auto* button = new ConnectButton(&window);
    button->setPhase(VisiblePhase::connected, true);
    EXPECT_TRUE(button->pulseActive());
    EXPECT_FALSE(button->pulseRunning());
    window.show();
    EXPECT_TRUE(button->pulseRunning());
    EXPECT_TRUE(button->birdRunning());
    window.hide();
    EXPECT_FALSE(button->pulseRunning());
    EXPECT_FALSE(button->birdRunning());
    // A phase change while hidden does not start it.
    button->setPhase(VisiblePhase::connecting, false);
    EXPECT_FALSE(button->pulseRunning());
    EXPECT_EQ(button->pulsePeriod(), 1400ms);
    window.show();
    EXPECT_TRUE(button->pulseRunning());
    button->setPhase(VisiblePhase::disconnected, true);
    EXPECT_FALSE(button->pulseRunning());
}

// The mascot and the pulse move on one clock on the given scheduler, at the mascot's pace (15 pictures
// a second at rest, 20 connected, 30 connecting): no animation of the toolkit ticks for them, a button
// at rest adds no clock for its pulse, a button off screen (hidden or minimised) runs none, and a
// frame repaints only the box the mascot and the rings move in.
TEST(ConnectButtonTest, OnePacedClockMovesTheMascotAndThePulseOnlyOnScreen) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    QWidget window;
    auto* button = new ConnectButton(&window, scheduler);
    testing::PaintCounter counter;
    button->installEventFilter(&counter);
    const auto toolkitAnimationsRunning = [&] {
        int running = 0;
        for (auto* animation : window.findChildren<QAbstractAnimation*>())
            running += animation->state() == QAbstractAnimation::Running;
        return running;
    };

    struct Case {
        VisiblePhase phase;
        std::chrono::milliseconds period;  // of the pulse; zero: at rest
        int frames;                        // a second
        int side;                          // of the square a frame repaints
    };
    const Case cases[] = {
        {VisiblePhase::disconnected, 0ms, 15, 104},
        {VisiblePhase::connected, 2800ms, 20, 240},
        {VisiblePhase::connecting, 1400ms, 30, 186},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        window.hide();
        button->setPhase(c.phase, true);  // hidden: straight to the new look, nothing fading
        EXPECT_EQ(scheduler->pendingTimers(), 0u) << "a clock runs off screen";
        window.show();
        testing::drainEvents();
        EXPECT_EQ(toolkitAnimationsRunning(), 0);
        EXPECT_EQ(scheduler->pendingTimers(), 1u) << "one clock for the mascot and the pulse";
        EXPECT_EQ(button->pulseRunning(), c.period > 0ms);
        counter.paints = 0;
        counter.region = QRegion();
        scheduler->advance(1000ms);
        testing::drainEvents();
        EXPECT_GE(counter.paints, c.frames - 1);
        EXPECT_LE(counter.paints, c.frames + 1);
        const QRect repainted = counter.region.boundingRect();
        EXPECT_EQ(repainted.center(), button->rect().center());
        EXPECT_NEAR(repainted.width(), c.side, 3);
        EXPECT_NEAR(repainted.height(), c.side, 3);
        // Nothing moves while virtual time stands still.
        const int paints = counter.paints;
        testing::spinFor(100ms);
        EXPECT_EQ(counter.paints, paints);
    }

    // Minimised counts as off screen too.
    window.showMinimized();
    testing::drainEvents();
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    EXPECT_FALSE(button->birdRunning());
    window.showNormal();
    testing::drainEvents();
    EXPECT_EQ(scheduler->pendingTimers(), 1u);
    EXPECT_TRUE(button->pulseRunning());
}

// The glow and the disk, the largest fills of a pulsing button, are drawn once per colour and reused by
// every frame of the pulse; a new colour draws them anew, so the button never shows a picture of
// another phase.
TEST(ConnectButtonTest, TheGlowAndTheDiskAreDrawnOncePerColourAndReused) {
    QWidget window;
    auto* button = new ConnectButton(&window);
    button->setPhase(VisiblePhase::connected, true);
    window.show();
    ASSERT_TRUE(button->pulseRunning());
    const auto diskColour = [&] {
        const QPoint centre = button->rect().center();
        // Inside the border, beside the mascot.
        return button->grab().toImage().pixelColor(centre.x() - 70, centre.y());
    };
    const QColor green = diskColour();
    EXPECT_EQ(button->glowPictures(), 1);
    EXPECT_EQ(button->diskPictures(), 1);
    for (int i = 0; i < 5; ++i) button->grab();
    EXPECT_EQ(button->glowPictures(), 1) << "every frame drew the glow again";
    EXPECT_EQ(button->diskPictures(), 1) << "every frame drew the disk again";
    // A new colour: once its change has run, one new glow and disk serve again.
    window.hide();
    button->setPhase(VisiblePhase::connecting, false);
    window.show();
    const QColor amber = diskColour();
    EXPECT_NE(amber, green);
    EXPECT_EQ(amber.rgb(), homecolours::kAmber.rgb());
    EXPECT_EQ(green.rgb(), homecolours::kGreen.rgb());
    const int glows = button->glowPictures();
    const int disks = button->diskPictures();
    EXPECT_EQ(glows, 2);
    EXPECT_EQ(disks, 2);
    for (int i = 0; i < 5; ++i) button->grab();
    EXPECT_EQ(button->glowPictures(), glows);
    EXPECT_EQ(button->diskPictures(), disks);
}

// A connected button shown in a window, on a clock that moves only when the test says.
struct ShownButton {
    ShownButton() : button(new ConnectButton(&window, scheduler)) {
        button->setPhase(VisiblePhase::connected, true);
        window.show();
        testing::drainEvents();
    }
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    QWidget window;
    ConnectButton* button;
};

// The rings are drawn over the glow once per frame of the pulse: a repaint between two ticks (a star
// twinkling behind the glow) shows the same rings without drawing them again.
TEST(ConnectButtonTest, ARepaintBetweenTwoFramesReusesTheRings) {
    ShownButton shown;
    const auto& scheduler = shown.scheduler;
    ConnectButton* button = shown.button;
    scheduler->advance(button->frameInterval());
    testing::drainEvents();
    const int drawn = button->pulsePictures();
    const QImage before = button->grab().toImage();
    button->repaint(QRect(4, 4, 6, 6));  // a corner of the glow, where a star may sit
    button->repaint();
    EXPECT_EQ(button->pulsePictures(), drawn);
    EXPECT_EQ(button->grab().toImage(), before);
    scheduler->advance(button->frameInterval());
    testing::drainEvents();
    EXPECT_EQ(button->pulsePictures(), drawn + 1);
    EXPECT_NE(button->grab().toImage(), before) << "the rings stood still";
}

// From one frame of the pulse to the next only the band the rings lay in is taken back to the glow: a
// button painted at every frame of a whole pulse shows exactly what one painted only at its end shows.
TEST(ConnectButtonTest, ThePulseLeavesNoTraceOfItsEarlierRings) {
    ShownButton everyFrame;
    const auto frame = everyFrame.button->frameInterval();
    const int frames = static_cast<int>(everyFrame.button->pulsePeriod() / frame) + 7;
    for (int i = 0; i < frames; ++i) {
        everyFrame.scheduler->advance(frame);
        testing::drainEvents();
    }
    EXPECT_GE(everyFrame.button->pulsePictures(), frames);
    // Painted once shown, then not again until the end.
    ShownButton lastFrame;
    lastFrame.button->setUpdatesEnabled(false);
    for (int i = 0; i < frames; ++i) lastFrame.scheduler->advance(frame);
    lastFrame.button->setUpdatesEnabled(true);
    testing::drainEvents();
    EXPECT_EQ(lastFrame.button->pulsePictures(), 2);
    EXPECT_EQ(everyFrame.button->grab().toImage(), lastFrame.button->grab().toImage());
}

// The mascot at rest is one picture per step of its loop: drawn the first time its step comes, then
// reused, so a second loop draws nothing. The pictures follow the mascot shown (a new mascot draws its
// own once its change has run), go while the button is hidden, and no more than one loop's are held.
TEST(ConnectButtonTest, TheMascotIsDrawnOncePerStepOfItsLoopAndHeldOnlyWhileShown) {
    ShownButton shown;
    const auto& scheduler = shown.scheduler;
    QWidget& window = shown.window;
    ConnectButton* button = shown.button;
    const QRect mascotBox(button->rect().center() - QPoint(ConnectButton::kMascotFrame / 2, ConnectButton::kMascotFrame / 2),
                          QSize(ConnectButton::kMascotFrame, ConnectButton::kMascotFrame));
    const auto mascotShown = [&] { return button->grab(mascotBox).toImage(); };
    // One loop of ticks, each shown: the mascot's pictures, step by step.
    const auto runLoop = [&] {
        std::vector<QImage> shown;
        for (int i = 0; i < button->mascotSteps(); ++i) {
            scheduler->advance(button->frameInterval());
            shown.push_back(mascotShown());
        }
        return shown;
    };
    // What whole squares would hold: each picture keeps only the part the mascot covers.
    const auto squareBytes = [&](int steps) {
        const qreal ratio = button->devicePixelRatioF();
        const qsizetype side = qRound(ConnectButton::kMascotFrame * ratio);
        return steps * side * side * 4;
    };

    const int steps = button->mascotSteps();
    EXPECT_EQ(steps, 40) << "a 2 s loop at 20 pictures a second";
    const std::vector<QImage> first = runLoop();
    EXPECT_EQ(button->mascotPictures(), steps);
    EXPECT_EQ(button->mascotFramesHeld(), steps);
    EXPECT_GT(button->mascotFrameBytes(), 0);
    EXPECT_LT(button->mascotFrameBytes(), squareBytes(steps) * 3 / 4) << button->mascotFrameBytes();
    EXPECT_NE(first[0], first[steps / 4]) << "the mascot stood still";
    const std::vector<QImage> second = runLoop();
    EXPECT_EQ(button->mascotPictures(), steps) << "a later loop drew the mascot again";
    EXPECT_EQ(button->mascotFramesHeld(), steps);
    for (int i = 0; i < steps; ++i) EXPECT_EQ(first[static_cast<std::size_t>(i)], second[static_cast<std::size_t>(i)]) << i;

    // A new mascot on screen: drawn as it changes, then its own pictures, never the old ones.
    const int before = button->mascotPictures();
    button->setPhase(VisiblePhase::connecting, true);
    ASSERT_TRUE(testing::spinUntil([&] {
        for (auto* animation : button->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running) return false;
        return true;
    }));
    const int connectingSteps = button->mascotSteps();
    EXPECT_EQ(connectingSteps, 24) << "a 0.8 s loop at 30 pictures a second";
    runLoop();
    EXPECT_EQ(button->mascotPictures(), before + connectingSteps);
    EXPECT_EQ(button->mascotFramesHeld(), connectingSteps);
    EXPECT_GT(button->mascotFrameBytes(), 0);
    EXPECT_LT(button->mascotFrameBytes(), squareBytes(connectingSteps) * 3 / 4) << button->mascotFrameBytes();

    // Hidden: nothing held; shown again, drawn anew as the steps come.
    window.hide();
    EXPECT_EQ(button->mascotFramesHeld(), 0);
    EXPECT_EQ(button->mascotFrameBytes(), 0);
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    window.show();
    testing::drainEvents();
    runLoop();
    EXPECT_EQ(button->mascotFramesHeld(), connectingSteps);
}

TEST(ConnectButtonTest, TheWhiteIconShowsOverTheMascotOnlyWhileDisconnecting) {
    // The icon's stem runs down from the top of its 22 box at the centre.
    const auto stemPixel = [](VisiblePhase phase) {
        ConnectButton button;
        button.setPhase(phase, false);
        const QImage image = button.grab().toImage();
        const QPoint centre = button.rect().center();
        return image.pixelColor(centre.x() + 1, centre.y() - 6);
    };
    const QColor disconnecting = stemPixel(VisiblePhase::disconnecting);
    EXPECT_GT(disconnecting.red(), 235);
    EXPECT_GT(disconnecting.green(), 235);
    EXPECT_GT(disconnecting.blue(), 235);
    const QColor connecting = stemPixel(VisiblePhase::connecting);
    EXPECT_FALSE(connecting.red() > 235 && connecting.green() > 235 && connecting.blue() > 235)
        << connecting.name().toStdString();
}

TEST(ConnectButtonTest, AHiddenButtonTakesANewPhaseAtOnceAShownOneFadesIntoIt) {
    // Inside the disk, off the mascot.
    const auto diskPixel = [](ConnectButton& button) {
        const QImage image = button.grab().toImage();
        const QPoint centre = button.rect().center();
        return image.pixelColor(centre.x(), centre.y() + ConnectButton::kDiameter / 2 - 12);
    };
    QWidget window;
    auto* button = new ConnectButton(&window);
    button->setPhase(VisiblePhase::disconnected, true);
    button->setPhase(VisiblePhase::connected, true);
    const QColor hidden = diskPixel(*button);
    EXPECT_NEAR(hidden.red(), homecolours::kGreen.red(), 3);
    EXPECT_NEAR(hidden.green(), homecolours::kGreen.green(), 3);
    EXPECT_NEAR(hidden.blue(), homecolours::kGreen.blue(), 3);

    window.show();
    button->setPhase(VisiblePhase::connecting, false);
    // Just started: still close to the green it comes from.
    const QColor fading = diskPixel(*button);
    EXPECT_LT(fading.red(), 0xD0) << fading.name().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return diskPixel(*button).red() > 0xF0; }, 3000));
    const QColor settled = diskPixel(*button);
    EXPECT_NEAR(settled.green(), homecolours::kAmber.green(), 3);
    EXPECT_NEAR(settled.blue(), homecolours::kAmber.blue(), 3);
}

TEST(ConnectButtonTest, RingsWidenAndFadeOverThePulse) {
    struct Case {
        VisiblePhase phase;
        int index, count;
        double t;
        double scale, opacity, width;
    };
    const Case cases[] = {
        {VisiblePhase::connected, 0, 4, 0.0, 1.0, 0.28, 2.0},
        {VisiblePhase::connected, 1, 4, 0.5, 1 + 0.55 * 0.75, 0.25 * 0.28, 2.0},
        {VisiblePhase::connected, 2, 4, 0.75, 1 + 0.55 * 0.25, 0.75 * 0.28, 2.0},
        {VisiblePhase::connecting, 1, 3, 0.0, 0.92 + 0.28 / 3, (2.0 / 3) * 0.5, 2.0},
        {VisiblePhase::disconnecting, 0, 3, 0.5, 0.92 + 0.28 * 0.5, 0.5 * 0.38, 2.4},
    };
    for (const Case& c : cases) {
        const PulseRing ring = pulseRingAt(c.phase, c.index, c.count, c.t);
        EXPECT_NEAR(ring.scale, c.scale, 1e-9);
        EXPECT_NEAR(ring.opacity, c.opacity, 1e-9);
        EXPECT_DOUBLE_EQ(ring.width, c.width);
    }
}

TEST(StarFieldTest, StarsSitAtTheSamePlacesOnEveryBuild) {
    const QSizeF box(500, 600);
    // Star 0: a = 0.137.
    const StarPlacement first = starPlacement(0, box);
    EXPECT_NEAR(first.dot.x(), (std::fmod(7.23 * 0.137, 0.9) + 0.05) * 500, 1e-9);
    EXPECT_NEAR(first.dot.y(), (std::fmod(5.17 * 0.137, 0.8) + 0.1) * 600, 1e-9);
    EXPECT_NEAR(first.dot.width(), std::fmod(19 * 0.137, 3.0) + 2, 1e-9);
    EXPECT_EQ(first.period, 3000ms + 1370ms);
    EXPECT_EQ(first.delay, 1096ms);
    // Star 9: a = 1.37, round(13700) % 3000 = 1700, round(10960) % 4000 = 2960.
    EXPECT_EQ(starPlacement(9, box).period, 4700ms);
    EXPECT_EQ(starPlacement(9, box).delay, 2960ms);
    for (int i = 0; i < 16; ++i) {
        const StarPlacement star = starPlacement(i, box);
        EXPECT_EQ(star.dot, starPlacement(i, box).dot);
        EXPECT_GE(star.dot.left(), 0.05 * 500);
        EXPECT_LT(star.dot.left(), 0.95 * 500);
        EXPECT_GE(star.dot.top(), 0.1 * 600);
        EXPECT_LT(star.dot.top(), 0.9 * 600);
        EXPECT_GE(star.dot.width(), 2);
        EXPECT_LT(star.dot.width(), 5);
    }
    EXPECT_NEAR(starLookAt(0).opacity, 0.125, 1e-9);
    EXPECT_NEAR(starLookAt(0.25).opacity, 0.2, 1e-9);
    EXPECT_NEAR(starLookAt(0.25).scale, 1.2, 1e-9);
    EXPECT_NEAR(starLookAt(0.75).scale, 0.8, 1e-9);
}

// A star waits for its delay, then goes up for one period and back down for the next, over and over.
TEST(StarFieldTest, AStarTwinklesUpAndDownAfterItsDelay) {
    struct Case {
        std::chrono::milliseconds shown;
        double twinkle;
    };
    const Case cases[] = {{0ms, 0},       {999ms, 0},      {1000ms, 0},   {1750ms, 0.25}, {4000ms, 1},
                          {5500ms, 0.5},  {7000ms, 0},     {8500ms, 0.5}, {10000ms, 1},   {13000ms, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(starTwinkleAt(c.shown, 3000ms, 1000ms), c.twinkle, 1e-9) << c.shown.count();
}

// One paced clock of about 10 pictures a second moves every star, only while the field is shown;
// each picture repaints the stars' boxes alone, and a new number of stars starts the twinkles over.
TEST(StarFieldTest, OneClockMovesEveryStarAndRepaintsOnlyTheirBoxes) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    QWidget window;
    window.resize(500, 600);
    auto* field = new StarFieldView(ConnectionCard::kNarrowStars, scheduler, &window);
    field->setGeometry(window.rect());
    testing::PaintCounter painted;
    field->installEventFilter(&painted);
    EXPECT_FALSE(field->twinkling());
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    window.show();
    testing::drainEvents();
    EXPECT_TRUE(field->twinkling());
    EXPECT_EQ(scheduler->pendingTimers(), 1u) << "one clock for every star";

    scheduler->advance(5000ms);  // every star's delay has passed
    testing::drainEvents();
    painted.paints = 0;
    painted.region = QRegion();
    const auto before = field->shownFor();
    scheduler->advance(1000ms);
    testing::drainEvents();
    EXPECT_NEAR((field->shownFor() - before).count(), 1000, StarFieldView::kFrame.count());
    EXPECT_GE(painted.paints, 9);
    EXPECT_LE(painted.paints, 11);
    QRegion boxes;
    for (int i = 0; i < field->count(); ++i) {
        const StarPlacement star = starPlacement(i, QSizeF(field->size()));
        EXPECT_NEAR(field->twinkle(i), starTwinkleAt(field->shownFor(), star.period, star.delay), 1e-9);
        boxes += star.dot.adjusted(-2, -2, 2, 2).toAlignedRect();
    }
    EXPECT_FALSE(painted.region.isEmpty());
    EXPECT_TRUE((painted.region - boxes).isEmpty()) << "a picture repainted more than the stars";

    // Hidden: the clock stops and the stars stay where they were.
    const auto shown = field->shownFor();
    window.hide();
    EXPECT_FALSE(field->twinkling());
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    scheduler->advance(1000ms);
    EXPECT_EQ(field->shownFor(), shown);
    window.show();
    EXPECT_TRUE(field->twinkling());

    field->setCount(ConnectionCard::kWideStars);
    EXPECT_EQ(field->shownFor(), 0ms);
    EXPECT_EQ(field->twinkle(0), 0.0);
    EXPECT_EQ(scheduler->pendingTimers(), 1u);
}

// The card's small mascot keeps a picture per step of its loop while shown: a second loop draws
// nothing, and hidden it holds nothing.
TEST(BirdViewTest, TheSmallMascotIsDrawnOncePerStepWhileShown) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    QWidget window;
    auto* bird = new BirdView(BirdVisualState::mini, 32, &window, scheduler);
    window.show();
    testing::drainEvents();
    const int steps = birdLoopSteps(BirdVisualState::mini);
    EXPECT_EQ(steps, 40) << "a 4 s loop at 10 pictures a second";
    const auto runLoop = [&] {
        std::vector<QImage> shown;
        for (int i = 0; i < steps; ++i) {
            scheduler->advance(bird->animation().frameInterval());
            testing::drainEvents();
            shown.push_back(bird->grab().toImage());
        }
        return shown;
    };
    const std::vector<QImage> first = runLoop();
    EXPECT_EQ(bird->frames().drawn(), steps);
    EXPECT_NE(first[0], first[steps / 4]) << "the mascot stood still";
    EXPECT_EQ(runLoop(), first);
    EXPECT_EQ(bird->frames().drawn(), steps) << "a later loop drew the mascot again";
    window.hide();
    EXPECT_EQ(bird->frames().held(), 0);
    EXPECT_EQ(bird->frames().bytes(), 0);
}

TEST(BirdViewTest, BobsByItsStateAndOnlyTheIdleOneBreathes) {
    struct Case {
        BirdVisualState state;
        double dyAtQuarter;
        double scaleAtQuarter;
    };
    const Case cases[] = {{BirdVisualState::mini, 0, 1},
                          {BirdVisualState::idle, -1, 1.02},
                          {BirdVisualState::connecting, -8, 1},
                          {BirdVisualState::connected, -6, 1}};
    for (const Case& c : cases) {
        const BirdMotion motion = birdMotionOf(c.state, 0.25);
        EXPECT_NEAR(motion.dy, c.dyAtQuarter, 1e-9);
        EXPECT_NEAR(motion.scale, c.scaleAtQuarter, 1e-9);
        EXPECT_NEAR(birdMotionOf(c.state, 0).dy, 0, 1e-9);
    }
}

TEST(LocationPanelTest, CountsTheLocationsAndShowsOnlyErrorNotes) {
    auto* panel = new LocationPanel;
    Frame frame(panel);
    LocationPanelInputs inputs;
    inputs.servers = {germany(), germany(), germany()};
    inputs.selected = germany();
    inputs.statusNote = {StatusNote::Kind::connected};
    panel->setInputs(inputs);
    EXPECT_EQ(child<QLabel>(panel, "panelTitle")->text(), QString("Choose location"));
    EXPECT_EQ(child<QLabel>(panel, "locationCount")->text(), QString("Locations: 3"));
    auto* note = child<QLabel>(panel, "statusNote");
    EXPECT_FALSE(note->isVisibleTo(panel));
    inputs.statusNote = {StatusNote::Kind::disconnected};
    panel->setInputs(inputs);
    EXPECT_FALSE(note->isVisibleTo(panel));
    inputs.statusNote = {StatusNote::Kind::couldNotConnect};
    panel->setInputs(inputs);
    EXPECT_TRUE(note->isVisibleTo(panel));
    EXPECT_EQ(note->text(), QString("Could not connect. Try again."));
}

TEST(LocationPanelTest, TheTrafficRowShowsWhileConnectedWithASelection) {
    auto* panel = new LocationPanel;
    Frame frame(panel, AppLanguage::ru);
    auto* stats = new QWidget;
    panel->setTrafficStatsRow(stats);
    LocationPanelInputs inputs;
    inputs.selected = germany();
    panel->setInputs(inputs);
    EXPECT_FALSE(stats->isVisibleTo(panel));
    inputs.connected = true;
    panel->setInputs(inputs);
    EXPECT_TRUE(stats->isVisibleTo(panel));
    inputs.selected.reset();
    panel->setInputs(inputs);
    EXPECT_FALSE(stats->isVisibleTo(panel));
    EXPECT_EQ(child<QLabel>(panel, "panelTitle")->text(), QString::fromUtf8("Выбрать локацию"));
    EXPECT_EQ(child<QLabel>(panel, "locationCount")->text(), QString::fromUtf8("Локации: 0"));
}

TEST(LocationPanelTest, TheSummaryShowsTheSelectionItsBadgesAndLatencyOrWhyThereIsNone) {
    auto* panel = new LocationPanel;
    Frame frame(panel);
    ServerEntry fast = germany(std::nullopt);
    fast.mode = "ZELVO_5G";
    fast.connectable = false;
    LocationPanelInputs inputs;
    inputs.servers = {germany(), fast};
    inputs.selected = fast;
    panel->setInputs(inputs);
    EXPECT_EQ(child<ElidedText>(panel, "summaryTitle")->text(), QString("Germany"));
    EXPECT_EQ(child<LatencyPill>(panel, "latencyPill")->text(), QString("..."));
    const auto badges = child<RouteBadges>(panel, "routeBadges")->badges();
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges[0]->text(), QString("Zelvo 5G"));
    EXPECT_EQ(badges[1]->text(), QString("Not connectable"));

    inputs = {};
    panel->setInputs(inputs);
    auto* message = child<QLabel>(panel, "summaryMessage");
    EXPECT_TRUE(message->isVisibleTo(panel));
    EXPECT_EQ(message->text(), QString("Locations are temporarily unavailable"));
}

TEST(HomePageTest, TwoColumnsFrom760WideElseOne) {
    struct Case {
        int width;
        bool wide;
        int stars;
    };
    const Case cases[] = {{530, false, 12}, {759, false, 12}, {760, true, 16}, {960, true, 16}};
    auto* page = new HomePageView(std::make_shared<VirtualScheduler>());
    Frame frame(page);
    HomeViewInputs inputs;
    inputs.servers = {germany()};
    inputs.selected = germany();
    page->setInputs(inputs);
    frame.top()->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        frame.top()->resize(c.width, 810);
        testing::drainEvents();
        EXPECT_EQ(page->wide(), c.wide);
        EXPECT_EQ(page->card()->wide(), c.wide);
        EXPECT_EQ(page->card()->stars()->count(), c.stars);
        const QRect card = page->card()->geometry();
        const QRect panel = page->panel()->geometry();
        if (c.wide) {
            EXPECT_EQ(card.top(), panel.top());
            EXPECT_NEAR(card.width(), panel.width(), 2);
        } else {
            EXPECT_GE(panel.top(), card.bottom());
            EXPECT_EQ(card.width(), panel.width());
        }
    }
}

TEST(HomeShellTest, ThePageIsAtMost960WideFrom760Else530AtTheTopCentre) {
    struct Case {
        int window;
        int page;
    };
    const Case cases[] = {{400, 400}, {530, 530}, {700, 530}, {759, 530}, {760, 760}, {900, 900}, {1400, 960}};
    auto* page = new QWidget;
    HomeShell shell(page);
    shell.show();
    for (const Case& c : cases) {
        shell.resize(c.window, 700);
        testing::drainEvents();
        EXPECT_EQ(page->width(), c.page) << c.window;
        EXPECT_EQ(page->x(), (c.window - c.page) / 2) << c.window;
        EXPECT_EQ(page->y(), 0);
        EXPECT_EQ(page->height(), 700);
    }
}

TEST(HomeScreenAnimationTest, EveryAnimationRunsWhileShownAndStopsWhenTheWindowIsHidden) {
    auto scheduler = std::make_shared<VirtualScheduler>();
    auto* page = new HomePageView(scheduler);
    HomeShell* shell = new HomeShell(page);
    Frame frame(shell);
    HomeViewInputs inputs;
    inputs.connected = true;
    inputs.servers = {germany()};
    inputs.selected = germany();
    page->setInputs(inputs);
    frame.top()->resize(530, 810);
    frame.top()->show();
    scheduler->advance(5s);  // every star's delay has passed

    const auto birds = frame.top()->findChildren<BirdAnimation*>();
    ASSERT_FALSE(birds.isEmpty());
    EXPECT_EQ(page->card()->stars()->count(), ConnectionCard::kNarrowStars);
    ConnectButton* button = page->card()->connectButton();
    const auto running = [&](bool expected) {
        EXPECT_EQ(button->pulseRunning(), expected);
        for (auto* bird : birds) EXPECT_EQ(bird->running(), expected);
        EXPECT_EQ(page->card()->stars()->twinkling(), expected);
        // Nothing of the toolkit's animations either: they tick at the screen's rate.
        int animations = 0;
        for (auto* animation : frame.top()->findChildren<QAbstractAnimation*>())
            animations += animation->state() == QAbstractAnimation::Running;
        EXPECT_EQ(animations, 0);
    };
    running(true);
    frame.top()->hide();
    running(false);
    frame.top()->show();
    running(true);
}

}  // namespace
}  // namespace zelvo
