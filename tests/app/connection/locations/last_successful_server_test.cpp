// The stored summary of the last connected location: its exact text, and a refused write.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/connection/locations/last_successful_server.h"
#include "app/support/last_diagnostic_server_setting.h"
#include "engine/core/logger.h"
#include "plugins/qsettings_preference_store.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

using TimePoint = std::chrono::system_clock::time_point;
// Summaries are written through a SettingsStore over an ini file in a temporary directory, and the
// raw string under the key is compared with the expected JSON. A second store over the same file
// refuses string writes, which shows that a failure is logged rather than thrown and leaves the
// earlier text alone. The instants are this fixed base plus a fraction of a second, so the
// timestamp text is predictable.
const TimePoint kMarch1 = TimePoint(std::chrono::seconds(1740817805));  // 2025-03-01T08:30:05Z

class RefusingPreferenceStore : public QSettingsPreferenceStore {
public:
    using QSettingsPreferenceStore::QSettingsPreferenceStore;
    // Only string writes are replaced; false reports the refusal, and nothing reaches the file.
    bool setString(const std::string&, const std::string&) override { return false; }
};

class LastSuccessfulServerTest : public ::testing::Test {
protected:
    // Reads the preference directly, not through SettingsStore, so the tests see the text exactly
    // as it was stored.
    std::optional<std::string> storedText() const {
        return preferences->getString("last_successful_diagnostic_server");
    }
    // The order of these members matters: the store's path comes from dir, and settings is built
    // from preferences. The directory is also destroyed last, after both of its users.
    QTemporaryDir dir;
    std::shared_ptr<QSettingsPreferenceStore> preferences =
        std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
    SettingsStore settings{preferences};
};

ServerEntry frankfurt() {
    ServerEntry entry;
    entry.id = 1402;
    entry.name = "Germany";
    entry.code = "DE";
    entry.displayLabel = "Frankfurt";
    // Address and port are filled in so that their absence from the stored text means something.
    entry.address = "198.51.100.5";
    entry.port = 443;
    return entry;
}

TEST_F(LastSuccessfulServerTest, StoredTextIsExact) {
    struct Case {
        ServerEntry entry;
        TimePoint at;
        const char* text;
    };
    ServerEntry blankCode = frankfurt();
    // Two spaces, not an empty string: a code of only whitespace must count as blank too.
    blankCode.code = "  ";
    blankCode.displayLabel = "";
    // The fraction has three digits unless microseconds need six: 250731 µs gives .250731, 250 ms
    // gives .250 and a whole second gives .000. The numeric id is written as a string.
    const std::vector<Case> cases = {
        {frankfurt(), kMarch1 + std::chrono::microseconds(250731),
         R"({"id":"1402","code":"DE","region":"Germany","country":"DE","displayLabel":"Frankfurt",)"
         R"("lastConnectedAt":"2025-03-01T08:30:05.250731Z"})"},
        {frankfurt(), kMarch1 + std::chrono::milliseconds(250),
         R"({"id":"1402","code":"DE","region":"Germany","country":"DE","displayLabel":"Frankfurt",)"
         R"("lastConnectedAt":"2025-03-01T08:30:05.250Z"})"},
        // No code or country for a blank code; the name stands in for an empty label.
        {blankCode, kMarch1,
         R"({"id":"1402","region":"Germany","displayLabel":"Germany","lastConnectedAt":"2025-03-01T08:30:05.000Z"})"},
    };
    for (const auto& c : cases) {
        runTask(persistLastSuccessfulServer(settings, c.entry, c.at));
        EXPECT_EQ(storedText(), c.text);
    }
    // Diagnostics read it back; the endpoint is not stored.
    const auto read = runTask(settings.load(kLastSuccessfulDiagnosticServer));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, "1402");
    EXPECT_EQ(read->endpointAddress, std::nullopt);
}

TEST_F(LastSuccessfulServerTest, RefusedWriteIsLoggedAndKeepsTheOldValue) {
    // A normal write comes first, so there is an old value for the refused one to leave in place.
    runTask(persistLastSuccessfulServer(settings, frankfurt(), kMarch1));
    const auto before = storedText();
    SettingsStore refusing(std::make_shared<RefusingPreferenceStore>(dir.filePath("prefs.ini")));
    LogCapture log;
    ServerEntry other = frankfurt();
    // With a different id the new text would differ from the old, so an overwrite could not go
    // unnoticed.
    other.id = 9;
    EXPECT_NO_THROW(runTask(persistLastSuccessfulServer(refusing, other, kMarch1)));
    EXPECT_TRUE(log.contains("⚠️ Failed to persist last successful diagnostic server metadata: "));
    EXPECT_EQ(storedText(), before);
}

}  // namespace
}  // namespace zelvo
