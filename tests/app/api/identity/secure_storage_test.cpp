// The secure-store helpers and identities: trimming, deletion of blank values, the one-way migration
// of plain copies from the preference store, and identifiers made once and kept.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <regex>

#include "app/api/identity/client_identity.h"
#include "app/api/identity/client_identity_provider.h"
#include "app/api/identity/device_identity.h"
#include "app/api/identity/random_hex_id.h"
#include "app/api/identity/secure_storage.h"
#include "engine/core/errors.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

// Each test gets its own fixture, so its own temporary directory, preference file and secure
// store, and nothing one test stores is seen by another. Tests seed and inspect `secure` and
// `preferences` directly, behind the back of `storage`, so a check on what was stored does not
// rest on the code being tested.
class SecureStorageTest : public ::testing::Test {
protected:
    // Members are built in the order written: the directory must exist before the preference file
    // takes its path, and both stores before `storage` takes them.
    QTemporaryDir dir;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<PreferenceStore> preferences =
        std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
    SecureStorage storage{secure, preferences};
};

TEST_F(SecureStorageTest, WriteTrimsAndBlankDeletesAndBothDropThePlainCopy) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> stored;
    };
    // Trimming comes before the blank check: " \t " trims to nothing and so deletes, just as ""
    // and an absent value do.
    const Case cases[] = {{"  abc \n", "abc"}, {"abc", "abc"}, {"", std::nullopt}, {" \t ", std::nullopt},
                          {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("<none>"));
        // Both places are filled again for each case, so an empty result means the old value was
        // deleted, not that there was none.
        runTask(secure->write("grpc_access_token", "old"));
        preferences->setString("grpc_access_token", "plain-old");
        runTask(storage.write("grpc_access_token", c.value));
        EXPECT_EQ(runTask(secure->read("grpc_access_token")), c.stored);
        EXPECT_FALSE(preferences->contains("grpc_access_token"));
    }
}

TEST_F(SecureStorageTest, ReadMigratesAPlainCopyOnlyWhenAsked) {
    preferences->setString("grpc_refresh_token", "legacy-value");
    EXPECT_EQ(runTask(storage.read("grpc_refresh_token")), std::nullopt);  // no migration asked
    EXPECT_TRUE(preferences->contains("grpc_refresh_token"));

    EXPECT_EQ(runTask(storage.read("grpc_refresh_token", true)), "legacy-value");
    EXPECT_EQ(secure->entries().at("grpc_refresh_token"), "legacy-value");
    EXPECT_FALSE(preferences->contains("grpc_refresh_token"));

    // A secure value wins; the plain copy is dropped all the same.
    preferences->setString("grpc_refresh_token", "stale");
    // This needs the steps above: the secure store still holds the migrated "legacy-value", so
    // "stale" must lose to it.
    EXPECT_EQ(runTask(storage.read("grpc_refresh_token", true)), "legacy-value");
    EXPECT_FALSE(preferences->contains("grpc_refresh_token"));
}

TEST_F(SecureStorageTest, MigratingAnEmptyPlainCopyStoresNothingButRemovesIt) {
    preferences->setString("grpc_user_id", "");
    // The empty copy is handed back once as "". The second read finds neither a secure value nor a
    // plain copy and gives no value at all.
    EXPECT_EQ(runTask(storage.read("grpc_user_id", true)), "");
    EXPECT_TRUE(secure->entries().empty());
    EXPECT_FALSE(preferences->contains("grpc_user_id"));
    EXPECT_EQ(runTask(storage.read("grpc_user_id", true)), std::nullopt);
}

TEST_F(SecureStorageTest, StoreFailuresReachTheCaller) {
    secure->setUnreachable(true);
    // A store that cannot be reached must not look like a missing value, or a caller would take a
    // passing failure for a signed-out user.
    EXPECT_THROW(runTask(storage.read("grpc_user_id")), PlatformError);
    EXPECT_THROW(runTask(storage.write("grpc_user_id", "x")), PlatformError);
}

TEST_F(SecureStorageTest, IdentitiesAreMadeOnceAndReplacedWhenBlank) {
    const std::regex hex32("[0-9a-f]{32}");
    ClientIdentityProvider clients(storage, " App_Store ");
    DeviceIdentityProvider devices(storage);

    const ClientIdentity first = runTask(clients.load());
    EXPECT_TRUE(std::regex_match(first.installRolloutHash, hex32)) << first.installRolloutHash;
    // The second load has to find the stored hash; a new one for each load would differ here.
    EXPECT_EQ(runTask(clients.load()).installRolloutHash, first.installRolloutHash);
    EXPECT_EQ(first.distributionChannel, "app_store");
    EXPECT_EQ(first.capabilities.size(), 18u);

    const DeviceIdentity device = runTask(devices.load());
    EXPECT_TRUE(std::regex_match(device.deviceClientId, hex32));
    EXPECT_NE(device.deviceClientId, first.installRolloutHash);
    EXPECT_EQ(device.deviceName, "Mac");
    EXPECT_EQ(device.platform, "macos");
    EXPECT_EQ(secure->entries().at(kDeviceClientIdKey), device.deviceClientId);

    // Written straight to the secure store, because `storage.write` would turn the blanks into a
    // deletion and the case of a stored blank value would never arise.
    runTask(secure->write(kDeviceClientIdKey, "   "));
    const std::string replaced = runTask(devices.load()).deviceClientId;
    EXPECT_TRUE(std::regex_match(replaced, hex32));
    // The replacement must also be stored, otherwise the next load would make yet another id.
    EXPECT_EQ(secure->entries().at(kDeviceClientIdKey), replaced);
}

TEST(ClientIdentityTest, DistributionChannelIsNormalised) {
    // Blanks are trimmed and case is folded before the name is compared, so " TestFlight " is
    // known. A blank value becomes "direct" and an unknown one "internal"; "app store" is unknown
    // because of its inner space.
    const std::pair<const char*, const char*> cases[] = {
        {"direct", "direct"}, {"APP_STORE", "app_store"}, {" TestFlight ", "testflight"}, {"beta", "internal"},
        {"", "direct"},       {"  \t", "direct"},         {"web", "web"},                 {"app store", "internal"}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(normalizeDistributionChannel(value), expected) << value;
}

TEST(RandomHexIdTest, EveryByteIsTwoLowerCaseDigits) {
    // The braces zero all sixteen bytes, so bytes 3 to 14 give "00" each. Byte 10 must give "0a"
    // with its leading zero, or the id would be shorter than 32 digits.
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = 0;
    bytes[1] = 10;
    bytes[2] = 255;
    bytes[15] = 0x7f;
    EXPECT_EQ(hexIdOf(bytes), "000aff0000000000000000000000007f");
    const std::string a = randomHexId(), b = randomHexId();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zelvo
