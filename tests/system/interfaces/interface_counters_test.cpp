// The interface list with its byte counters, read from this machine.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/async/virtual_scheduler.h"
#include "macos/system/interfaces/linux_interface_addresses.h"
#include "tests/support/event_loop.h"

namespace zelvo::system {
namespace {

using namespace std::chrono_literals;

// The addresses come from the machine, but the counters are read below the folder handed to the
// constructor, so a temporary folder makes their expected values exact.
TEST(LinuxInterfaceAddresses, ListsLoopbackWithSixtyFourBitCounters) {
    QTemporaryDir stats;
    QDir().mkpath(stats.filePath("lo/statistics"));
    // 6442450944 is one and a half times 2^32. A counter cut to 32 bits would come back as
    // 2147483648 and fail below.
    for (auto [name, value] : {std::pair{"rx_bytes", "6442450944\n"}, std::pair{"tx_bytes", "17\n"}}) {
        QFile f(stats.filePath(QString("lo/statistics/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(value);
    }
    auto list = LinuxInterfaceAddresses(stats.path().toStdString()).list();
    ASSERT_TRUE(list.has_value());
    bool inet = false, link = false;
    // The address and the counters of "lo" sit on separate entries, one per family. The two flags
    // make the test fail if either entry is missing, which the loop alone would not notice.
    for (const auto& e : *list) {
        if (e.name != "lo") continue;
        if (e.family == InterfaceAddress::Family::inet && e.address == "127.0.0.1") inet = true;
        if (e.family == InterfaceAddress::Family::link) {
            link = true;
            ASSERT_TRUE(e.statistics.has_value());
            EXPECT_EQ(e.statistics->inputBytes, 6442450944u);
            EXPECT_EQ(e.statistics->outputBytes, 17u);
        }
    }
    EXPECT_TRUE(inet);
    EXPECT_TRUE(link);
}

}  // namespace
}  // namespace zelvo::system
