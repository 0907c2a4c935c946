// The tunnel core's geodata, copied into the app group before every packet-tunnel start.
#include <QFileInfo>

#include "tests/runner/vpn/vpn_channel_fixture.h"

namespace zelvo::testing {
namespace {

// Adds paths and file helpers to the channel fixture. shared() is the copy in the app group and
// bundled() the first place the original is looked for; read() gives empty bytes for a file it
// cannot open.
class VpnGeodataTest : public VpnChannelTest {
protected:
    QString shared(const char* name) const { return dir.filePath(QString("groups/group.com.quennaford.zelvo/xray-geodata/") + name); }
    QString bundled(const char* name) const { return dir.filePath(QString("bundle/resources/") + name); }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the parent folders first, so a test can place a file in the app group before any
    // start has made that folder.
    static void write(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    std::vector<std::string> readyLines() const {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.message.rfind("✅ Shared xray geodata ready: ", 0) == 0) out.push_back(r.message);
        return out;
    }
};

TEST_F(VpnGeodataTest, FirstStartCopiesBothAndLaterStartsOnlyWhatChanged) {
    ASSERT_TRUE(start(startArgs()).isSuccess());
    EXPECT_EQ(read(shared("geoip.dat")), read(bundled("geoip.dat")));
    EXPECT_EQ(read(shared("geosite.dat")), read(bundled("geosite.dat")));
    const std::vector<std::string> expected{"✅ Shared xray geodata ready: geoip.dat", "✅ Shared xray geodata ready: geosite.dat"};
    EXPECT_EQ(readyLines(), expected);

    // Same size, other content: left alone. Other size: copied again.
    QByteArray sameSize(read(bundled("geoip.dat")).size(), 'x');
    write(shared("geoip.dat"), sameSize);
    write(shared("geosite.dat"), "short");
    log.clear();
    ASSERT_TRUE(start(startArgs()).isSuccess());
    EXPECT_EQ(read(shared("geoip.dat")), sameSize);
    EXPECT_EQ(read(shared("geosite.dat")), read(bundled("geosite.dat")));
    // Both lines appear again although one file alone was copied: the message means that a file is
    // in place, not that it was written.
    EXPECT_EQ(readyLines(), expected);
}

// An empty file counts as absent. The search moves on to the next candidate, and gives nullopt
// once the later one is empty too.
TEST_F(VpnGeodataTest, EmptyCandidateIsSkippedForALaterOne) {
    const QString later = dir.filePath("bundle/resources/app_assets/assets/xray/common/geoip.dat");
    write(later, read(bundled("geoip.dat")));
    write(bundled("geoip.dat"), "");
    EXPECT_EQ(channel->geodata().bundledURL("geoip.dat"), later.toStdString());
    write(later, "");
    EXPECT_EQ(channel->geodata().bundledURL("geoip.dat"), std::nullopt);
}

// Preparing the geodata is optional for a start: each failure leaves a warning with its reason,
// and the start still succeeds.
TEST_F(VpnGeodataTest, FailuresAreLoggedAndTheStartGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* logged;
    };
    // The cases build on each other. geosite.dat stays removed in the second one, yet the logged
    // reason is the missing container, so the container is looked up before that file.
    const Case cases[] = {
        {"missing geosite", [&] { QFile::remove(bundled("geosite.dat")); }, "Missing bundled xray geodata file: geosite.dat"},
        {"no app group", [&] {
             // The new channel shares the fake VPN, interfaces and messengers with the old one, so
             // start() works on it unchanged. Only the app group has no container.
             system::SystemServices s;
             s.vpn = vpn;
             s.appGroups = std::make_shared<system::AppGroupContainers>(std::nullopt);
             s.interfaces = interfaces;
             s.bundle.resourcesPath = dir.filePath("bundle/resources").toStdString();
             channel = std::make_unique<VpnChannel>(s, scheduler);
             channel->setup(messengers.hostSide());
         },
         "App Group container is unavailable for xray geodata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        log.clear();
        ASSERT_TRUE(start(startArgs()).isSuccess());
        EXPECT_TRUE(log.contains(std::string("⚠️ Shared xray geodata preparation failed; packet extension will use bundled geodata: ") + c.logged));
    }
    // geoip.dat was handled before geosite.dat failed; with no container nothing was touched.
    EXPECT_TRUE(QFileInfo::exists(shared("geoip.dat")));
}

TEST_F(VpnGeodataTest, PrepareThrowsTheCodedErrors) {
    QFile::remove(bundled("geosite.dat"));
    try {
        channel->prepareSharedGeodata();
        // Reached only if nothing was thrown; without it a silent success would pass the test.
        FAIL() << "no error";
    } catch (const system::SystemError& e) {
        EXPECT_EQ(e.domain(), "VpnChannel");
        EXPECT_EQ(e.code(), 401);
    }
}

// The source does not exist, so the copy fails. The destination must not be removed or cut short
// before the new data is at hand, or a failed update would cost the working file.
TEST_F(VpnGeodataTest, FailedCopyLeavesTheOldDestination) {
    write(shared("geoip.dat"), "old data");
    EXPECT_THROW(SharedGeodata::copyFileIfNeeded(dir.filePath("nowhere.dat").toStdString(), shared("geoip.dat").toStdString()),
                 system::SystemError);
    EXPECT_EQ(read(shared("geoip.dat")), "old data");
    // "old data" is 8 bytes long. A missing file gives nullopt and not 0, which keeps it distinct
    // from an empty one.
    EXPECT_EQ(SharedGeodata::fileSize(shared("geoip.dat").toStdString()), 8u);
    EXPECT_EQ(SharedGeodata::fileSize(dir.filePath("nowhere.dat").toStdString()), std::nullopt);
}

}  // namespace
}  // namespace zelvo::testing
