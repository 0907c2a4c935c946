// A signed-in-or-not ApiClient against the fake backend over TLS, with an in-memory secure store and a
// preference file of its own. Shared by the session and facade tests.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "testing/backend/fake_backend.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {

class ApiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        preferences = std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
        SecureStorage storage(secure, preferences);
        client = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                             ClientIdentityProvider(storage, "direct"), backend.endpoint());
    }
    void TearDown() override { PolicyRejection::clearHook(); }

    void storeTokens(const std::string& access, const std::string& refresh, const std::string& user) {
        for (const auto& [key, value] : {std::pair{kAccessTokenKey, access}, std::pair{kRefreshTokenKey, refresh},
                                         std::pair{kUserIdKey, user}})
            if (!value.empty()) runTask(secure->write(key, value));
    }
    // The three session keys as stored now (absent keys left out).
    std::map<std::string, std::string> storedSession() const {
        std::map<std::string, std::string> out;
        for (const char* key : {kAccessTokenKey, kRefreshTokenKey, kUserIdKey})
            if (auto it = secure->entries().find(key); it != secure->entries().end()) out[key] = it->second;
        return out;
    }

    QTemporaryDir dir;
    FakeBackend backend;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<PreferenceStore> preferences;
    std::unique_ptr<ApiClient> client;
};

inline const std::set<std::string>& identityHeaderNames() {
    static const std::set<std::string> names = {
        "x-zelvo-app-name",        "x-zelvo-client-platform", "x-zelvo-distribution-channel",
        "x-zelvo-client-version",  "x-zelvo-client-build",    "x-zelvo-protocol-version",
        "x-zelvo-xray-config-schema-version", "x-zelvo-install-rollout-hash", "x-zelvo-client-capabilities"};
    return names;
}

// The request's own headers: gRPC adds its transport ones (user-agent, grpc-*, te).
inline std::set<std::string> ownHeaders(const FakeGrpcCall& call) {
    std::set<std::string> keys;
    for (const auto& [key, values] : call.metadata)
        if (key == "authorization" || key.rfind("x-", 0) == 0) keys.insert(key);
    return keys;
}

}  // namespace zelvo::testing
