#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include "plugins/desktop_url_opener.h"
#include "plugins/qt_process_runner.h"
#include "tests/support/event_loop.h"
#include "tests/support/open_descriptors.h"

namespace zelvo {
namespace {
using zelvo::testing::runTask;
using namespace std::chrono_literals;

TEST(ProcessRunnerTest, CapturesOutputPassesArgumentsVerbatimAndKillsAtTimeout) {
    QtProcessRunner runner;
    // An argument with shell characters reaches the program unchanged: there is no shell.
    auto echo = runTask(runner.run("echo", {"a;b", "$(id)"}, 5s));
    EXPECT_TRUE(echo.started);
    EXPECT_EQ(echo.exitCode, 0);
    EXPECT_EQ(echo.standardOutput, "a;b $(id)\n");

    auto failing = runTask(runner.run("sh", {"-c", "echo oops >&2; exit 3"}, 5s));
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_EQ(failing.standardError, "oops\n");

    auto missing = runTask(runner.run("/nonexistent/program", {}, 5s));
    EXPECT_FALSE(missing.started);

    auto slow = runTask(runner.run("sleep", {"10"}, 200ms));
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, -1);
}

// A run gives back every descriptor it opened, also when the program cannot be started at all.
TEST(ProcessRunnerTest, RunsLeaveNoDescriptorOpen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string notExecutable = (folder.path() + "/script").toStdString();
    std::ofstream(notExecutable) << "#!/bin/sh\nexit 0\n";
    QtProcessRunner runner;
    struct Case {
        std::string program;
        bool started;
    };
    for (const Case& c : {Case{"/nonexistent/program", false}, Case{"no-such-program-on-the-path", false},
                          Case{notExecutable, false}, Case{folder.path().toStdString(), false},
                          Case{"/bin/true", true}, Case{"false", true}}) {
        runTask(runner.run(c.program, {}, 5s));  // the first run may set up lasting things
        const int before = zelvo::testing::openDescriptorCount();
        for (int i = 0; i < 20; ++i) EXPECT_EQ(runTask(runner.run(c.program, {}, 5s)).started, c.started) << c.program;
        EXPECT_EQ(zelvo::testing::openDescriptorCount(), before) << c.program;
    }
}

TEST(UrlOpenerTest, OnlyAllowedSchemesAreOpened) {
    DesktopUrlOpener opener;
    EXPECT_TRUE(opener.isAllowed("https://t.me/zelvo"));
    EXPECT_TRUE(opener.isAllowed("HTTPS://example.org"));
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "not a url", ""})
        EXPECT_FALSE(opener.isAllowed(url)) << url;
    EXPECT_FALSE(runTask(opener.open("file:///etc/passwd")));
}

// Stands in for the desktop's handler of web links: names the link in a toolkit warning as the toolkit
// does when it finds no browser, and says something that names no link.
class NamingLinkHandler : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) {
        qWarning("Unable to detect a web browser to launch '%s'", qPrintable(url.toString()));
        qWarning("the handler ran");
    }
};

// A list of messages as one readable line, for comparisons that print well when they fail.
std::string joined(const QStringList& messages) { return messages.join(" | ").toStdString(); }

// The messages that reached the handler installed before a test's hand-overs; any thread may add.
struct SeenMessages {
    std::mutex mutex;
    QStringList list;
    QStringList take() {
        std::lock_guard lock(mutex);
        return std::exchange(list, {});
    }
};

SeenMessages& seenMessages() {
    static SeenMessages seen;
    return seen;
}

// Installs the recording handler for the life of the object; the one before comes back afterwards.
class RecordingMessageHandler {
public:
    RecordingMessageHandler() {
        seenMessages().take();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            std::lock_guard lock(seenMessages().mutex);
            seenMessages().list << message;
        });
    }
    ~RecordingMessageHandler() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST(UrlOpenerTest, TheToolkitsMessagesNamingALinkNeverReachTheLog) {
    NamingLinkHandler handler;
    QDesktopServices::setUrlHandler("https", &handler, "open");
    QStringList seen;
    bool opened = false;
    {
        RecordingMessageHandler recording;
        DesktopUrlOpener opener;
        opened = runTask(opener.open("https://pay.example.test/checkout?token=s3cret"));
        qWarning("after the link: %s", "https://pay.example.test/checkout?token=s3cret");
        seen = seenMessages().take();
    }
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_TRUE(opened);
    // While the link is handed over, a message naming it is dropped and any other goes on; afterwards
    // the messages are as they were.
    EXPECT_EQ(joined(seen),
              joined({"the handler ran", "after the link: https://pay.example.test/checkout?token=s3cret"}));
}

// Hand-overs inside one another, also ending out of order: each keeps its own link out while it lasts,
// and once all have ended the handler found before them has every message again, once.
TEST(UrlOpenerTest, NestedHandOversKeepEachLinkOutAndPutTheHandlerBack) {
    const QUrl first("https://pay.example.test/a?token=one"), second("https://pay.example.test/b?token=two");
    const auto name = [](const char* what, const QUrl& url) { qWarning("%s %s", what, qPrintable(url.toString())); };
    RecordingMessageHandler recording;
    for (const bool innerEndsFirst : {true, false}) {
        SCOPED_TRACE(innerEndsFirst ? "inner ends first" : "outer ends first");
        auto outer = std::make_optional<LinkOutOfMessages>(first);
        auto inner = std::make_optional<LinkOutOfMessages>(second);
        name("both:", first);
        name("both:", second);
        qWarning("plain");
        if (innerEndsFirst)
            inner.reset();
        else
            outer.reset();
        name("one left:", first);
        name("one left:", second);
        inner.reset();
        outer.reset();
        name("none left:", first);
        EXPECT_EQ(joined(seenMessages().take()),
                  joined({"plain", innerEndsFirst ? "one left: " + second.toString() : "one left: " + first.toString(),
                          "none left: " + first.toString()}));
    }
}

// Hand-overs on several threads at once: a thread's message naming its own link never gets through,
// every other message gets through once, and afterwards the handler found before is back.
TEST(UrlOpenerTest, HandOversOnSeveralThreadsAtOnceKeepTheirLinksOut) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    RecordingMessageHandler recording;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ready] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r) {
                const QUrl url(QString("https://pay.example.test/t%1?token=secret-%2").arg(t).arg(r));
                LinkOutOfMessages quiet(url);
                qWarning("Unable to detect a web browser to launch '%s'", qPrintable(url.toString()));
                qWarning("thread %d round %d", t, r);
            }
        });
    for (auto& thread : threads) thread.join();
    qWarning("after the threads");
    const QStringList seen = seenMessages().take();
    EXPECT_EQ(seen.filter("token=").size(), 0) << seen.filter("token=").join('\n').toStdString();
    EXPECT_EQ(seen.filter("round").size(), kThreads * kRounds);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.back(), "after the threads");
}

}  // namespace
}  // namespace zelvo

#include "process_runner_test.moc"
