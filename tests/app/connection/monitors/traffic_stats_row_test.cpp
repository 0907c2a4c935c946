// The traffic statistics row over a traffic monitor in virtual time, its counters read from a
// scripted source in place of the program.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/connection/monitors/connection_status_colours.h"
#include "app/connection/locations/chooser/location_views.h"
#include "app/connection/monitors/traffic_stats_row.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/ui/text_direction.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;

// A test sets counters and then moves the scheduler, which makes the monitor take a reading that
// the row shows. Member order matters: destruction runs backwards, so the window and its row go
// before the monitor whose stats the row was built on, and the monitor goes before the counters
// its reader uses.
class TrafficStatsRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrafficStatsMonitor::Dependencies d;
        d.scheduler = scheduler;
        d.clock = scheduler->clock();
        // The reader looks at counters when it is called, not when it is made, so a change takes
        // effect at the next reading.
        d.reader = [this]() -> QCoro::Task<std::optional<NativeTrafficCounters>> { co_return counters; };
        monitor = std::make_unique<TrafficStatsMonitor>(std::move(d));
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        AppLocalizations::provide(window.get(), AppLanguage::en);
        // The window is the parent and deletes the row; the member is a plain pointer that is
        // valid only while the window lives.
        row = new TrafficStatsRow(monitor->stats(), window.get());
        (new QVBoxLayout(window.get()))->addWidget(row);
    }
    // The new texts and direction are in place before the event goes out, because the row looks
    // them up again when it gets it.
    void setLanguage(AppLanguage language) {
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
        sendLanguageChange();
    }
    void sendLanguageChange() {
        QEvent change(QEvent::LanguageChange);
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack and the row can be checked right after.
        QCoreApplication::sendEvent(row, &change);
    }
    QString text(const ClampedText* label) const { return label->text(); }
    QColor colourOf(const ClampedText* label) const { return label->palette().color(QPalette::WindowText); }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::optional<NativeTrafficCounters> counters;
    std::unique_ptr<TrafficStatsMonitor> monitor;
    std::unique_ptr<QWidget> window;
    TrafficStatsRow* row = nullptr;
};

TEST_F(TrafficStatsRowTest, SpeedsFollowEverySnapshot) {
    EXPECT_EQ(text(row->downloadValue()), "...");
    counters = NativeTrafficCounters{1'000'000, 0};
    monitor->start();
    EXPECT_EQ(text(row->downloadValue()), "...");  // the first reading has nothing to compare with
    // Counters are bytes and speeds are bits: 1,250,000 more bytes in one second are 10,000,000
    // bits, so 10 Mbps down, and 5,000 bytes are 40 Kbps up.
    counters = NativeTrafficCounters{2'250'000, 5'000};
    scheduler->advance(1s);
    EXPECT_EQ(text(row->downloadValue()), "10 Mbps");
    EXPECT_EQ(text(row->uploadValue()), "40 Kbps");
    // The download counter falls from 2,250,000 to 10. The difference is negative and must read as
    // zero; the unchanged upload counter gives zero as well.
    counters = NativeTrafficCounters{10, 5'000};  // a new tunnel
    scheduler->advance(1s);
    EXPECT_EQ(text(row->downloadValue()), "0 Kbps");
    EXPECT_EQ(text(row->uploadValue()), "0 Kbps");
    counters.reset();  // no counters
    scheduler->advance(1s);
    EXPECT_EQ(text(row->downloadValue()), "...");
    // Checked while the values show dots: the colours belong to the labels and do not depend on
    // there being a speed.
    EXPECT_EQ(colourOf(row->downloadValue()), connection_colours::download());
    EXPECT_EQ(colourOf(row->uploadValue()), connection_colours::upload());
}

TEST_F(TrafficStatsRowTest, PingByLatency) {
    // The colour changes at 50 ms: 49 is still good and 50 is already a warning. Without a latency
    // the value takes the placeholder colour of the row's own palette, so the table can be built
    // only after SetUp.
    const struct {
        std::optional<int> latency;
        const char* text;
        QColor colour;
    } cases[] = {
        {std::nullopt, "...", row->palette().color(QPalette::PlaceholderText)},
        {12, "12 ms", connection_colours::good()},
        {49, "49 ms", connection_colours::good()},
        {50, "50 ms", connection_colours::warning()},
        {420, "420 ms", connection_colours::warning()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        row->setLatency(c.latency);
        EXPECT_EQ(text(row->pingValue()), c.text);
        EXPECT_EQ(colourOf(row->pingValue()), c.colour);
    }
}

TEST_F(TrafficStatsRowTest, LabelsAndUnitsInEachLanguage) {
    counters = NativeTrafficCounters{0, 0};
    monitor->start();
    // 250,000 bytes in one second are 2 Mbps. This is the last reading of the test, so the
    // translated units below must come from the language change alone.
    counters = NativeTrafficCounters{250'000, 0};
    scheduler->advance(1s);
    const struct {
        AppLanguage language;
        const char* ping;
        const char* download;
        const char* upload;
        const char* speed;
    } cases[] = {
        {AppLanguage::en, "Ping", "Download", "Upload", "2.0 Mbps"},
        {AppLanguage::ru, "Пинг", "Загрузка", "Отдача", "2.0 Мбит/с"},
        {AppLanguage::zh, "Ping", "下载", "上传", "2.0 Mbps"},
        {AppLanguage::ar, "Ping", "التنزيل", "الرفع", "2.0 Mbps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(languageCode(c.language));
        setLanguage(c.language);
        EXPECT_EQ(text(row->findChild<ClampedText*>("pingLabel")), QString::fromUtf8(c.ping));
        EXPECT_EQ(text(row->findChild<ClampedText*>("downloadLabel")), QString::fromUtf8(c.download));
        EXPECT_EQ(text(row->findChild<ClampedText*>("uploadLabel")), QString::fromUtf8(c.upload));
        EXPECT_EQ(text(row->downloadValue()), QString::fromUtf8(c.speed));
    }
}

TEST_F(TrafficStatsRowTest, ResetShowsNoSpeeds) {
    counters = NativeTrafficCounters{0, 0};
    monitor->start();
    counters = NativeTrafficCounters{125'000, 125'000};
    scheduler->advance(1s);
    // Asserted first, so that the dots after the reset are known to replace a real speed of
    // 125,000 bytes, or 1 Mbps. No time passes after reset(), so the row has to follow at once.
    ASSERT_EQ(text(row->downloadValue()), "1.0 Mbps");
    monitor->reset();
    EXPECT_EQ(text(row->downloadValue()), "...");
    EXPECT_EQ(text(row->uploadValue()), "...");
}

}  // namespace
}  // namespace zelvo::testing
