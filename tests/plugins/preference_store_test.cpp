#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "plugins/qsettings_preference_store.h"

namespace zelvo {
namespace {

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

}  // namespace
}  // namespace zelvo
