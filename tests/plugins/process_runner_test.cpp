#include <gtest/gtest.h>

#include <fstream>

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

// Stands in for the desktop's handler of web links, and names the link in a toolkit warning as the
// toolkit does when it finds no browser.
class NamingLinkHandler : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { qWarning("Unable to detect a web browser to launch '%s'", qPrintable(url.toString())); }
};

QStringList& seenMessages() {
    static QStringList seen;
    return seen;
}

TEST(UrlOpenerTest, TheToolkitsMessagesAboutALinkNeverNameIt) {
    NamingLinkHandler handler;
    QDesktopServices::setUrlHandler("https", &handler, "open");
    seenMessages().clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) { seenMessages() << message; });
    DesktopUrlOpener opener;
    const bool opened = runTask(opener.open("https://pay.example.test/checkout?token=s3cret"));
    qWarning("after the link: %s", "https://pay.example.test/checkout?token=s3cret");
    qInstallMessageHandler(previous);
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_TRUE(opened);
    // While the link is handed over, it is left out; afterwards the messages are as they were.
    EXPECT_EQ(seenMessages(), (QStringList{"Unable to detect a web browser to launch '<link>'",
                                           "after the link: https://pay.example.test/checkout?token=s3cret"}));
}

}  // namespace
}  // namespace zelvo

#include "process_runner_test.moc"
