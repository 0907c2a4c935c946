#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/core/app_context.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/core/singleton.h"

namespace zelvo {
namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(SettingsTest, DefaultsAreOverriddenByTheFileAndUnknownKeysRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zelvo.ini");
    writeFile(path, "[zelvo]\napi_host=127.0.0.1\napi_port=50443\n");
    const auto settings = RuntimeSettings::load(path.toStdString());
    EXPECT_EQ(settings.apiHost(), "127.0.0.1");
    EXPECT_EQ(settings.apiPort(), 50443);
    EXPECT_EQ(RuntimeSettings().apiPort(), 443);

    // Comma-separated values stay one text whether or not they are quoted.
    writeFile(path, "[zelvo]\napi_host=a.example,b.example\napi_trust_roots_file=\"x,y\"\n");
    const auto listed = RuntimeSettings::load(path.toStdString());
    EXPECT_EQ(listed.apiHost(), "a.example,b.example");
    EXPECT_EQ(listed.value("api_trust_roots_file"), "x,y");

    writeFile(path, "[zelvo]\napi_hots=127.0.0.1\n");
    EXPECT_THROW(RuntimeSettings::load(path.toStdString()), FormatError);
    EXPECT_THROW(RuntimeSettings::load(dir.filePath("missing.ini").toStdString()), FormatError);

    RuntimeSettings s;
    s.set("api_port", "44x");
    EXPECT_THROW(s.apiPort(), FormatError);
    EXPECT_THROW(s.value("nope"), StateError);
    EXPECT_THROW(s.set("nope", "1"), StateError);
}

TEST(SettingsTest, TrustRootsAreReadFromTheNamedFile) {
    QTemporaryDir dir;
    const QString pem = dir.filePath("ca.pem");
    writeFile(pem, "-----BEGIN CERTIFICATE-----\nabc\n-----END CERTIFICATE-----\n");
    RuntimeSettings s;
    EXPECT_EQ(s.apiTrustRootsPem(), "");
    s.set("api_trust_roots_file", pem.toStdString());
    EXPECT_NE(s.apiTrustRootsPem().find("BEGIN CERTIFICATE"), std::string::npos);
    // Read once per setting value: every backend call asks, the file is not read again.
    writeFile(pem, "changed");
    EXPECT_NE(s.apiTrustRootsPem().find("BEGIN CERTIFICATE"), std::string::npos);
    s.set("api_trust_roots_file", pem.toStdString());
    EXPECT_EQ(s.apiTrustRootsPem(), "changed");
    s.set("api_trust_roots_file", dir.filePath("missing.pem").toStdString());
    EXPECT_THROW(s.apiTrustRootsPem(), FormatError);
}

TEST(SettingsTest, BuildSettingsDefaultToTheDirectChannel) {
    EXPECT_EQ(BuildSettings::current().distributionChannel, "direct");
    EXPECT_FALSE(BuildSettings::current().isAppStore());
}

// A service built the way every process-wide service is.
class CounterService : public Singleton<CounterService> {
public:
    static inline int built = 0;
    static std::unique_ptr<CounterService> createDefault(AppContext& context) {
        ++built;
        return std::make_unique<CounterService>(context.settings.apiHost());
    }
    explicit CounterService(std::string host) : host(std::move(host)) {}
    std::string host;
};

TEST(SingletonTest, DefaultIsBuiltOnceFromTheContextAndTestsCanReplaceAndReset) {
    AppContext::uninstall();
    EXPECT_THROW(CounterService::instance(), StateError);

    auto context = std::make_shared<AppContext>();
    context->settings.set("api_host", "fake.local");
    AppContext::install(context);
    CounterService::built = 0;
    EXPECT_EQ(CounterService::instance().host, "fake.local");
    EXPECT_EQ(&CounterService::instance(), &CounterService::instance());
    EXPECT_EQ(CounterService::built, 1);

    CounterService::setInstanceForTesting(std::make_unique<CounterService>("injected"));
    EXPECT_EQ(CounterService::instance().host, "injected");

    Singletons::resetAll();
    EXPECT_FALSE(CounterService::hasInstance());
    EXPECT_EQ(CounterService::instance().host, "fake.local");
    EXPECT_EQ(CounterService::built, 2);
    Singletons::resetAll();
    AppContext::uninstall();
}

}  // namespace
}  // namespace zelvo
