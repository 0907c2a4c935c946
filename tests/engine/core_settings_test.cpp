/*
 * Runs settings through their life: definitions supply keys, defaults and kinds, load() lays an
 * ini file over them, and set() changes one value later. Values are checked on the way in, and a
 * file-path setting has its file read at that moment, so later reads come from memory. The
 * singleton test passes such settings through an installed AppContext into a service that is built
 * on first use.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "engine/core/app_context.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/core/singleton.h"

namespace zelvo {
namespace {

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test goes on.
// WriteOnly truncates, which lets a test reuse one path, and the QFile destructor flushes and
// closes before the caller loads the file.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Settings shaped like the app's: a host, a port, a trust-roots path and a checked list.
SettingDefinitions sampleDefinitions() {
    // An entry is a key and a default, then optionally a kind, a flag that hides the value in
    // describe(), and a check that refuses a value by throwing FormatError.
    return {
        {"host", "api.example"},
        {"port", "443", SettingKind::port},
        {"roots_file", "", SettingKind::filePath},
        {"pair", "a,b", SettingKind::text, false,
         [](const std::string& value) {
             if (std::count(value.begin(), value.end(), ',') != 1) throw FormatError("needs two names");
         }},
        {"secret", "s3cr3t-default", SettingKind::text, true},
    };
}

// Gives the refusal's message, or a marker when the load succeeds. Another exception type is not
// caught here and fails the calling test.
std::string loadError(const std::string& path) {
    try {
        RuntimeSettings::load(path, sampleDefinitions());
    } catch (const FormatError& error) {
        return error.message();
    }
    return "<loaded>";
}

TEST(SettingsTest, DefaultsAreOverriddenByTheFileAndUnknownKeysRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zelvo.ini");
    writeFile(path, "[zelvo]\nhost=127.0.0.1\nport=50443\n");
    const auto settings = RuntimeSettings::load(path.toStdString(), sampleDefinitions());
    EXPECT_EQ(settings.value("host"), "127.0.0.1");
    EXPECT_EQ(settings.intValue("port"), 50443);
    EXPECT_EQ(RuntimeSettings(sampleDefinitions()).intValue("port"), 443);

    // Comma-separated values stay one text whether or not they are quoted.
    writeFile(path, "[zelvo]\nhost=a.example,b.example\npair=\"x,y\"\n");
    const auto listed = RuntimeSettings::load(path.toStdString(), sampleDefinitions());
    EXPECT_EQ(listed.value("host"), "a.example,b.example");
    EXPECT_EQ(listed.value("pair"), "x,y");

    // A misspelt key must be an error; if it were skipped, host would silently keep its default.
    writeFile(path, "[zelvo]\nhots=127.0.0.1\n");
    EXPECT_EQ(loadError(path.toStdString()), "unknown setting \"hots\" in " + path.toStdString());
    EXPECT_THROW(RuntimeSettings::load(dir.filePath("missing.ini").toStdString(), sampleDefinitions()), FormatError);

    RuntimeSettings s(sampleDefinitions());
    // The value is checked before it is stored. A bad value for a known key is a FormatError,
    // while a key without a definition is a StateError.
    EXPECT_THROW(s.set("port", "44x"), FormatError);
    EXPECT_EQ(s.intValue("port"), 443) << "a refused value changes nothing";
    EXPECT_THROW(s.value("nope"), StateError);
    EXPECT_THROW(s.set("nope", "1"), StateError);
    EXPECT_THROW(RuntimeSettings().value("host"), StateError);

    // Sensitive values never show in the printable form.
    EXPECT_EQ(s.describe().find("s3cr3t"), std::string::npos);
    EXPECT_NE(s.describe().find("secret=<redacted>"), std::string::npos);

    SettingDefinitions twice = sampleDefinitions();
    EXPECT_THROW(appendSettingDefinitions(twice, {{"port", "1"}}), StateError);
}

// Every value is checked when the file is loaded, so a bad one ends the start-up, not a later call.
TEST(SettingsTest, BadValuesAreRefusedAtLoadWithTheKeyNamed) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("roots.pipe");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString big = dir.filePath("big.pem");
    // One byte over the limit, 1048577 in all, is the smallest size that has to be refused.
    writeFile(big, QByteArray(RuntimeSettings::kMaxSettingFileBytes + 1, 'x'));
    struct Case {
        QByteArray line;
        std::string expected;  // a fragment of the error
    };
    // 0 and 65536 are the nearest values outside 1 to 65535, and 99999999999 does not fit in 32
    // bits, so it must be refused and not wrapped into range. The quotes carry the leading space
    // of " 443" past the ini parser, which shows that the port check does not skip blanks.
    const std::vector<Case> cases = {
        {"port=abc", "setting \"port\" is not a port (1 to 65535): abc"},
        {"port=99999999999", "setting \"port\" is not a port (1 to 65535): 99999999999"},
        {"port=0", "is not a port"},
        {"port=65536", "is not a port"},
        {"port=-1", "is not a port"},
        {"port=\" 443\"", "is not a port"},
        {"port=", "is not a port"},
        {"pair=a;b", "setting \"pair\": needs two names"},
        {"roots_file=/dev/zero", "setting \"roots_file\": not a regular file: /dev/zero"},
        {"roots_file=" + fifo.toUtf8(), "setting \"roots_file\": not a regular file: " + fifo.toStdString()},
        {"roots_file=" + dir.path().toUtf8(), "setting \"roots_file\": not a regular file"},
        {"roots_file=" + big.toUtf8(), "setting \"roots_file\": larger than 1048576 bytes"},
        {"roots_file=" + dir.filePath("missing.pem").toUtf8(), "setting \"roots_file\": No such file or directory"},
    };
    const QString path = dir.filePath("zelvo.ini");
    for (const auto& c : cases) {
        writeFile(path, "[zelvo]\n" + c.line + "\n");
        // Opening a pipe for reading normally waits for a writer, and /dev/zero has no end, so the
        // kind of file must be known before a read starts.
        QElapsedTimer timer;
        timer.start();
        const std::string error = loadError(path.toStdString());
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.line.toStdString() << " gave: " << error;
        EXPECT_LT(timer.elapsed(), 2000) << c.line.toStdString() << ": a special file must not block the load";
    }
    // The upper bound itself is accepted, so the cases above fail for their values and not for the
    // shape of the file.
    writeFile(path, "[zelvo]\nport=65535\npair=c,d\n");
    EXPECT_EQ(loadError(path.toStdString()), "<loaded>");
}

TEST(SettingsTest, PathSettingsAreReadWhenLoadedOrSet) {
    QTemporaryDir dir;
    const QString pem = dir.filePath("ca.pem");
    writeFile(pem, "-----BEGIN CERTIFICATE-----\nabc\n-----END CERTIFICATE-----\n");
    RuntimeSettings s(sampleDefinitions());
    EXPECT_EQ(s.fileTextOf("roots_file"), "");
    s.set("roots_file", pem.toStdString());
    EXPECT_NE(s.fileTextOf("roots_file").find("BEGIN CERTIFICATE"), std::string::npos);
    // Read once per setting value: every backend call asks, the file is not read again.
    writeFile(pem, "changed");
    EXPECT_NE(s.fileTextOf("roots_file").find("BEGIN CERTIFICATE"), std::string::npos);
    // Setting the same path again reads the file anew; this is how a changed file gets picked up.
    s.set("roots_file", pem.toStdString());
    EXPECT_EQ(s.fileTextOf("roots_file"), "changed");
    // A refused path leaves the earlier text in place, just as a refused port leaves the earlier
    // number.
    EXPECT_THROW(s.set("roots_file", dir.filePath("missing.pem").toStdString()), FormatError);
    EXPECT_EQ(s.fileTextOf("roots_file"), "changed");
    EXPECT_THROW(s.fileTextOf("host"), StateError);

    // A file named in the settings file is read at load.
    const QString path = dir.filePath("zelvo.ini");
    writeFile(path, "[zelvo]\nroots_file=" + pem.toUtf8() + "\n");
    const auto loaded = RuntimeSettings::load(path.toStdString(), sampleDefinitions());
    // With the file gone, the text can come only from what load() kept.
    QFile::remove(pem);
    EXPECT_EQ(loaded.fileTextOf("roots_file"), "changed");
}

// A named pipe where the settings file should be: refused at once. QSettings would open it and wait
// for a writer for ever, with no window shown.
TEST(SettingsTest, ANamedPipeAsTheSettingsFileIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("zelvo.ini").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The load has its own thread so that the wait can time out. A future from std::async blocks
    // in its destructor until the task ends, so returning from the test with the load still stuck
    // would hang the program.
    auto loading = std::async(std::launch::async, [&] { return loadError(fifo); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A writer that comes and goes lets the stuck open return, so the test ends with its failure.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "loading waited on the pipe";
    }
    EXPECT_NE(loading.get().find("not a regular file"), std::string::npos);
}

TEST(SettingsTest, BuildSettingsDefaultToTheDirectChannel) {
    EXPECT_EQ(BuildSettings::current().distributionChannel, "direct");
    EXPECT_FALSE(BuildSettings::current().isAppStore());
}

// A service built the way every process-wide service is.
class CounterService : public Singleton<CounterService> {
public:
    // Counted in createDefault() alone, so an injected instance leaves it unchanged and it tells
    // how often the default was built.
    static inline int built = 0;
    static std::unique_ptr<CounterService> createDefault(AppContext& context) {
        ++built;
        return std::make_unique<CounterService>(context.settings.value("host"));
    }
    explicit CounterService(std::string host) : host(std::move(host)) {}
    std::string host;
};

TEST(SingletonTest, DefaultIsBuiltOnceFromTheContextAndTestsCanReplaceAndReset) {
    // Without a context there is nothing to build the default from, so instance() must throw.
    AppContext::uninstall();
    EXPECT_THROW(CounterService::instance(), StateError);

    auto context = std::make_shared<AppContext>();
    context->settings = RuntimeSettings(sampleDefinitions());
    context->settings.set("host", "fake.local");
    AppContext::install(context);
    CounterService::built = 0;
    EXPECT_EQ(CounterService::instance().host, "fake.local");
    EXPECT_EQ(&CounterService::instance(), &CounterService::instance());
    EXPECT_EQ(CounterService::built, 1);

    CounterService::setInstanceForTesting(std::make_unique<CounterService>("injected"));
    EXPECT_EQ(CounterService::instance().host, "injected");

    // This drops the injected service. The next instance() builds the default again from the
    // context, which is still installed, and takes built from 1 to 2.
    Singletons::resetAll();
    EXPECT_FALSE(CounterService::hasInstance());
    EXPECT_EQ(CounterService::instance().host, "fake.local");
    EXPECT_EQ(CounterService::built, 2);
    // The services go before the context they were built from, and nothing stays behind for a
    // later test.
    Singletons::resetAll();
    AppContext::uninstall();
}

}  // namespace
}  // namespace zelvo
