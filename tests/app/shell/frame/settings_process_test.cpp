// The real program with a settings file it must refuse: the start-up ends with the reason and exit
// code 1 before App's start-up runs, and a special file named as trust roots never holds it.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Writes one bad value at a time into a settings file, runs the built program on it as a child
// process, and compares its exit and output with the expected reason. The cases cover ports, a
// resolver list and trust roots that are not regular files. A case holds one key=value line and
// the start of the message it must produce, so the reason may leave out a value that varies, such
// as the temporary path.
struct RefusedFile {
    const char* name;
    QByteArray settings;  // "%1" is the temporary folder
    const char* reason;
};

TEST(SettingsProcessTest, ARefusedSettingsValueEndsTheStartUpWithItsReason) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Opening a pipe for reading blocks until a writer comes, and none does here, so a program
    // that opened it before checking its type would hang.
    ASSERT_EQ(mkfifo(home.filePath("roots.pipe").toLocal8Bit().constData(), 0600), 0);
    const std::vector<RefusedFile> cases = {
        {"port not a number", "api_port=abc", "setting \"api_port\" is not a port (1 to 65535): abc"},
        {"port out of range", "ip_echo_port=99999999999", "setting \"ip_echo_port\" is not a port"},
        {"malformed resolvers", "tunnel_protected_dns_resolvers=\"1.1.1.1,1.0.0.1,::1\"",
         "setting \"tunnel_protected_dns_resolvers\": needs two IPv4 and two IPv6 addresses"},
        {"trust roots on a device", "api_trust_roots_file=/dev/zero",
         "setting \"api_trust_roots_file\": not a regular file: /dev/zero"},
        {"trust roots on a pipe", "ip_echo_trust_roots_file=%1/roots.pipe",
         "setting \"ip_echo_trust_roots_file\": not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString ini = home.filePath("zelvo.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only the pipe case has a "%1" to fill: with the folder /tmp/x it becomes
        // /tmp/x/roots.pipe.
        file.write("[zelvo]\n" + QString::fromUtf8(c.settings).arg(home.path()).toUtf8() + "\n");
        file.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform needs no display, and the folders below keep the run out of the
        // user's own files.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("TMPDIR", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("ZELVO_SETTINGS_FILE", ini);
        program.setProcessEnvironment(env);
        // Error output is joined to standard output, so one read finds the message on either.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationDirPath() + "/zelvo-vpn");
        ASSERT_TRUE(program.waitForStarted(5000));
        const bool ended = program.waitForFinished(15000);
        // A hung program is killed first, so that its output can still be read and shown with the
        // failure.
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        const QString output = QString::fromUtf8(program.readAll());
        ASSERT_TRUE(ended) << "still running with a refused setting:\n" << output.toStdString();
        // Exit code 1 counts only together with a normal exit, which rules out a crash.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_TRUE(output.contains("Start-up failed: FormatException: " + QString::fromUtf8(c.reason)))
            << output.toStdString();
        // Nothing of App's own start-up ran.
        EXPECT_FALSE(output.contains("🚀 Starting Zelvo VPN...")) << output.toStdString();
    }
}

}  // namespace
}  // namespace zelvo
