#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/core/errors.h"
#include "plugins/qsettings_preference_store.h"

namespace zelvo {
namespace {

std::string fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// A named pipe in place of the preference file is refused before QSettings opens it (and waits on it
// for ever).
TEST(PreferenceStoreTest, ANamedPipeInPlaceOfTheFileIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("preferences.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto opening = std::async(std::launch::async, [&]() -> std::string {
        try {
            QSettingsPreferenceStore store(fifo);
            store.getString("app_language");
        } catch (const PlatformError& e) {
            return e.message();
        }
        return "<opened>";
    });
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A writer that comes and goes lets the stuck open return, so the test ends with its failure.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "the store waited on the pipe";
    }
    EXPECT_NE(opening.get().find("not a regular file"), std::string::npos);
}

TEST(PreferenceStoreTest, ValuesKeepTheirTypeAcrossReopening) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        QSettingsPreferenceStore store(path);
        EXPECT_TRUE(store.setString("app_language", "ru"));
        EXPECT_TRUE(store.setBool("kill_switch", true));
        EXPECT_TRUE(store.setInt("big", 9007199254740993LL));  // above 2^53: must not pass through a double
        EXPECT_TRUE(store.setDouble("ratio", 0.1));
        EXPECT_TRUE(store.setStringList("excluded_apps", {"a,b", "", "ü/\\x"}));
        EXPECT_TRUE(store.setString("odd/key\\name", "v"));
    }
    QSettingsPreferenceStore store(path);
    EXPECT_EQ(store.getString("app_language"), "ru");
    EXPECT_EQ(store.getBool("kill_switch"), true);
    EXPECT_EQ(store.getInt("big"), 9007199254740993LL);
    EXPECT_EQ(store.getDouble("ratio"), 0.1);
    EXPECT_EQ(store.getStringList("excluded_apps"), (std::vector<std::string>{"a,b", "", "ü/\\x"}));
    EXPECT_EQ(store.getString("odd/key\\name"), "v");

    // Another type counts as absent, never converted.
    EXPECT_EQ(store.getString("kill_switch"), std::nullopt);
    EXPECT_EQ(store.getBool("app_language"), std::nullopt);
    EXPECT_EQ(store.getInt("ratio"), std::nullopt);
    EXPECT_TRUE(store.contains("app_language"));
    EXPECT_TRUE(store.remove("app_language"));
    EXPECT_FALSE(store.contains("app_language"));
    EXPECT_EQ(store.getString("missing"), std::nullopt);
}

// A write's result is that write's own: an unreadable line in the file, or an earlier failed write,
// must not make every later write report failure.
TEST(PreferenceStoreTest, EachWriteReportsItsOwnOutcome) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General\nbroken line\n");  // an unclosed section: the file loads with a format error
    }
    QSettingsPreferenceStore damaged(path);
    EXPECT_TRUE(damaged.setString("app_language", "ru"));
    EXPECT_EQ(damaged.getString("app_language"), "ru");
    EXPECT_TRUE(damaged.setBool("kill_switch", true));
    // Stores in one process share QSettings' data, so check the file itself.
    EXPECT_NE(fileText(path).find("app_language=s:ru"), std::string::npos) << fileText(path);
    EXPECT_NE(fileText(path).find("kill_switch=b:true"), std::string::npos) << fileText(path);

    // Its folder is a plain file at first, so nothing can land; once the folder can exist, writes land.
    const QString blocker = dir.filePath("blocker");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString blockedPath = blocker + "/prefs.ini";
    QSettingsPreferenceStore blocked(blockedPath);
    EXPECT_FALSE(blocked.setString("app_language", "ru"));
    EXPECT_FALSE(blocked.setBool("kill_switch", true));
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    EXPECT_TRUE(blocked.setString("app_language", "zh"));
    EXPECT_EQ(blocked.getString("app_language"), "zh");
    EXPECT_NE(fileText(blockedPath).find("app_language=s:zh"), std::string::npos) << fileText(blockedPath);
    EXPECT_TRUE(blocked.remove("app_language"));
    EXPECT_FALSE(blocked.contains("app_language"));
    EXPECT_EQ(fileText(blockedPath).find("app_language"), std::string::npos) << fileText(blockedPath);
}

// Sets a umask for the scope and puts the old one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// The file holds the account's e-mail: whatever the umask, only its owner reads it, in a folder that
// is the owner's alone; a file and folder an older version left readable are narrowed.
TEST(PreferenceStoreTest, TheFileAndItsFolderAreTheOwnersAlone) {
    const ScopedUmask permissive(0);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const QString& path)> arrange;
    };
    const Case cases[] = {
        {"nothing there yet", [](const QString&, const QString&) {}},
        {"an older file and folder others can read",
         [](const QString& folder, const QString& path) {
             ASSERT_TRUE(QDir().mkpath(folder));
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[General]\nemail=s:old@example.com\n");
             file.close();
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString("case%1/config/zelvo").arg(n++));
        const QString path = folder + "/preferences.ini";
        c.arrange(folder, path);
        QSettingsPreferenceStore store(path);
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_TRUE(store.setString("email", "user@example.com"));
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(folder), 0700u);
        // Later writes replace the file; the mode stays.
        EXPECT_TRUE(store.setBool("kill_switch", true));
        EXPECT_TRUE(store.remove("email"));
        EXPECT_EQ(modeOf(path), 0600u);
    }
}

}  // namespace
}  // namespace zelvo
