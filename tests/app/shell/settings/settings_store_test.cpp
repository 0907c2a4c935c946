// SettingsStore against a real settings file in a temporary folder.
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "app/routing/routing_settings.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/last_diagnostic_server_setting.h"
#include "engine/core/errors.h"
#include "plugins/qsettings_preference_store.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;
using Strings = std::vector<std::string>;

// Checks what SettingsStore keeps on disk: key names, stored forms, defaults, and the rules it
// applies when writing and reading. A test acts through store_ and then looks through reopened(),
// a separate store object on the same path, so the check does not rest on what store_ holds in
// memory. prefs_ is the preference store beneath store_; tests use it to plant or remove raw
// values without passing through the rules under test. Two subclasses of the preference store
// refuse writes, to show how errors surface and how a joint save is put back. Store calls are
// coroutines, and runTask runs each one to its end before the next check.
class SettingsStoreTest : public ::testing::Test {
protected:
    // A failed assertion here makes the framework skip the test body, so no test runs with a null
    // store_.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        prefs_ = std::make_shared<QSettingsPreferenceStore>(path());
        store_ = std::make_unique<SettingsStore>(prefs_);
    }
    QString path() const { return dir_.filePath("preferences.ini"); }
    // A second store on the same file: what the next start of the app would read.
    QSettingsPreferenceStore reopened() const { return QSettingsPreferenceStore(path()); }

    // Declared first and so destroyed last: the stores on the file are gone before the folder is
    // deleted.
    QTemporaryDir dir_;
    // Shared with store_, so a value set here is what store_ reads next, with no trimming,
    // checking or notification on the way.
    std::shared_ptr<QSettingsPreferenceStore> prefs_;
    std::unique_ptr<SettingsStore> store_;
};

// No key exists yet, so each load has to supply its own fallback. Optional settings give nullopt
// and lists give an empty list, while the theme and the bypass mode give a fixed text.
TEST_F(SettingsStoreTest, FreshInstallationReadsEveryDefault) {
    EXPECT_FALSE(runTask(store_->loadKillSwitch()));
    EXPECT_FALSE(runTask(store_->loadAutoReconnect()));
    EXPECT_FALSE(runTask(store_->loadAutoStart()));
    EXPECT_EQ(runTask(store_->loadLocaleCode()), std::nullopt);
    EXPECT_EQ(runTask(store_->loadThemeMode()), "dark");
    EXPECT_EQ(runTask(store_->load(RoutingSettings::appBypassMode)), "disabled");
    EXPECT_EQ(runTask(store_->load(RoutingSettings::excludedApps)), Strings{});
    EXPECT_EQ(runTask(store_->load(RoutingSettings::bypassServiceIds)), Strings{});
    EXPECT_EQ(runTask(store_->load(RoutingSettings::bypassIpRules)), Strings{});
    EXPECT_EQ(runTask(store_->load(RoutingSettings::bypassDomains)), Strings{});
    EXPECT_EQ(runTask(store_->load(RoutingSettings::bypassCountries)), Strings{});
    EXPECT_EQ(runTask(store_->load(kLastSuccessfulDiagnosticServer)), std::nullopt);
    // Reading writes nothing, the theme included.
    EXPECT_FALSE(reopened().contains("theme_mode"));
}

// Installed copies read these names and forms: a row must never change them.
TEST(StoredSettingRowsTest, EveryRowKeepsItsStoredNameAndForm) {
    // Puts what the code declares beside literals typed out in the test. Renaming a key constant
    // therefore fails here instead of quietly orphaning the values already stored under the old
    // name.
    struct Row {
        std::string key;
        StoredForm form;
        const char* expectedKey;
        StoredForm expectedForm;
    };
    // The settings hold different value types, so a generic lambda takes each one and copies out
    // just the key and the form, which fit one Row type.
    const auto row = [](const auto& setting, const char* key, StoredForm form) {
        return Row{setting.key, setting.form, key, form};
    };
    // Countries are a list in code but have the text form, because they are stored comma-joined;
    // the other four lists have the list form.
    const std::vector<Row> rows = {
        row(SettingsStore::kKillSwitch, "kill_switch", StoredForm::boolean),
        row(SettingsStore::kAutoReconnect, "auto_reconnect", StoredForm::boolean),
        row(SettingsStore::kAutoStart, "auto_start", StoredForm::boolean),
        row(SettingsStore::kLocale, "locale", StoredForm::text),
        row(SettingsStore::kThemeMode, "theme_mode", StoredForm::text),
        row(RoutingSettings::appBypassMode, "app_bypass_mode", StoredForm::text),
        row(RoutingSettings::excludedApps, "excluded_apps", StoredForm::textList),
        row(RoutingSettings::bypassServiceIds, "bypass_service_ids", StoredForm::textList),
        row(RoutingSettings::bypassIpRules, "bypass_ip_rules", StoredForm::textList),
        row(RoutingSettings::bypassDomains, "bypass_domains", StoredForm::textList),
        row(RoutingSettings::bypassCountries, "bypass_countries", StoredForm::text),
        row(kLastSuccessfulDiagnosticServer, "last_successful_diagnostic_server", StoredForm::text),
    };
    // A wrong key prints itself in the comparison, but a wrong form would not say which row it
    // belongs to, hence the key in the message.
    for (const auto& r : rows) {
        EXPECT_EQ(r.key, r.expectedKey);
        EXPECT_EQ(r.form, r.expectedForm) << r.key;
    }
}

// Describes one switch so that the same steps can run for each. The functions take the store as an
// argument because a case is run against store_ and also against a second store standing for the
// next start.
struct SwitchCase {
    const char* key;
    std::function<QCoro::Task<>(SettingsStore&, bool)> set;
    std::function<QCoro::Task<bool>(SettingsStore&)> load;
    // Null for a switch without an observable in the table, so it must be tested before it is
    // called.
    ObservableView<bool> (*observable)(SettingsStore&);
};

// The switches change only through the store's loads and sets, which write first.
template <class S>
concept SwitchSettableFromOutside =
    requires(S& s) { s.killSwitch().set(true); } || requires(S& s) { s.killSwitch.set(true); } ||
    requires(S& s) { s.autoReconnect().set(true); } || requires(S& s) { s.autoReconnect.set(true); };
// Checked while compiling: if any of the four expressions in the concept becomes valid, the build
// stops here. Code that could set a switch directly would change it without the write.
static_assert(!SwitchSettableFromOutside<SettingsStore>);

TEST_F(SettingsStoreTest, SwitchesPersistUnderTheirKeysAndPublishTheirValue) {
    // The lambdas capture nothing, which lets the last one in a row convert to the plain function
    // pointer that the struct asks for.
    const std::vector<SwitchCase> cases = {
        {"kill_switch", [](SettingsStore& s, bool v) { return s.setKillSwitch(v); },
         [](SettingsStore& s) { return s.loadKillSwitch(); }, [](SettingsStore& s) { return s.killSwitch(); }},
        {"auto_reconnect", [](SettingsStore& s, bool v) { return s.setAutoReconnect(v); },
         [](SettingsStore& s) { return s.loadAutoReconnect(); }, [](SettingsStore& s) { return s.autoReconnect(); }},
        {"auto_start", [](SettingsStore& s, bool v) { return s.setAutoStart(v); },
         [](SettingsStore& s) { return s.loadAutoStart(); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        runTask(c.set(*store_, true));
        EXPECT_EQ(reopened().getBool(c.key), true);
        if (c.observable) EXPECT_TRUE(c.observable(*store_).value());

        // A fresh store (next start) loads the stored value into its switch.
        SettingsStore next(std::make_shared<QSettingsPreferenceStore>(path()));
        // The load has to come before the look at the observable, since it is the load that
        // carries the stored value into the new store's switch.
        EXPECT_TRUE(runTask(c.load(next)));
        if (c.observable) EXPECT_TRUE(c.observable(next).value());

        // Switching off uses the store that wrote true before, so the old value has to be replaced
        // both in the file and in what the load returns.
        runTask(c.set(*store_, false));
        EXPECT_EQ(reopened().getBool(c.key), false);
        EXPECT_FALSE(runTask(c.load(*store_)));
    }
}

TEST_F(SettingsStoreTest, SwitchNotifiesOnlyOnChangeAndOnlyAfterTheWrite) {
    // Each entry is what the file held at the moment of a notification, so the size counts
    // notifications and the values show whether the write had already happened.
    std::vector<std::optional<bool>> storedWhenNotified;
    // The callback ignores its argument and reads the file. Had the switch been published ahead of
    // the write, the first entry would not be true.
    auto sub = store_->killSwitch().subscribe([&](const bool&) { storedWhenNotified.push_back(reopened().getBool("kill_switch")); });

    runTask(store_->setKillSwitch(true));
    // Fatal on failure, because the next check indexes the first entry.
    ASSERT_EQ(storedWhenNotified.size(), 1u);
    EXPECT_EQ(storedWhenNotified[0], true);

    // Takes the key away behind the store's back. Without this the last check would pass on the
    // value left by the first write and could not show that a second write took place.
    prefs_->remove("kill_switch");
    runTask(store_->setKillSwitch(true));  // same value: written again, nobody told
    EXPECT_EQ(storedWhenNotified.size(), 1u);
    EXPECT_EQ(reopened().getBool("kill_switch"), true);
}

// A store on a file that refuses every write.
class FailingPreferenceStore : public QSettingsPreferenceStore {
public:
    using QSettingsPreferenceStore::QSettingsPreferenceStore;
    // False is how a preference store reports a refused write, and SettingsStore turns it into a
    // PlatformError. The tests reach setBool through a switch and remove through an absent locale.
    bool setBool(const std::string&, bool) override { return false; }
    bool setString(const std::string&, const std::string&) override { return false; }
    bool remove(const std::string&) override { return false; }
};

// Covers a refused write and a refused removal. Publishing comes after the write, so a set that
// throws leaves the switch at its old value and tells no subscriber.
TEST_F(SettingsStoreTest, StoreErrorsPropagateAndLeaveTheSwitchAlone) {
    SettingsStore failing(std::make_shared<FailingPreferenceStore>(path()));
    int notified = 0;
    auto sub = failing.autoReconnect().subscribe([&](const bool&) { ++notified; });
    EXPECT_THROW(runTask(failing.setAutoReconnect(true)), PlatformError);
    EXPECT_FALSE(failing.autoReconnect().value());
    EXPECT_EQ(notified, 0);
    // A locale of nullopt means removing the key, so here it is the refused remove that surfaces
    // as the error.
    EXPECT_THROW(runTask(failing.saveLocaleCode(std::nullopt)), PlatformError);
}

// A store on a file that refuses every write of one key.
class KeyRefusingPreferenceStore : public QSettingsPreferenceStore {
public:
    // Takes the one key to refuse, which is compared exactly; writes to other keys go on to the
    // real file.
    KeyRefusingPreferenceStore(const QString& path, std::string refused)
        : QSettingsPreferenceStore(path), refused_(std::move(refused)) {}
    bool setString(const std::string& k, const std::string& v) override {
        // The key is compared first, so a refused write returns false without reaching the base
        // class and the old value stays in the file.
        return k != refused_ && QSettingsPreferenceStore::setString(k, v);
    }
    bool setStringList(const std::string& k, const std::vector<std::string>& v) override {
        return k != refused_ && QSettingsPreferenceStore::setStringList(k, v);
    }
    // Removal needs the same guard, since the locale change in the joint save is a removal and not
    // a write.
    bool remove(const std::string& k) override { return k != refused_ && QSettingsPreferenceStore::remove(k); }

private:
    std::string refused_;
};

// Rows saved together land all or none: a refused one puts back what the others held, also a key
// that was absent (removed again) and one the save removes (written again).
TEST_F(SettingsStoreTest, RowsSavedTogetherLandAllOrNone) {
    // Four kinds of change: overwriting a text, removing a text (a locale without a value),
    // creating a list key that was absent, and overwriting a list. Each call builds a new list, so
    // no save sees one that was used before.
    const auto changes = [] {
        return std::vector<SettingChange>{
            SettingsStore::change(RoutingSettings::bypassCountries, Strings{"cn"}),
            SettingsStore::change(SettingsStore::kLocale, std::optional<std::string>()),
            SettingsStore::change(RoutingSettings::bypassDomains, Strings{"example.org"}),
            SettingsStore::change(RoutingSettings::bypassIpRules, Strings{"192.0.2.0/24"}),
        };
    };
    // Gives each round the same start. All four keys are removed first, then three are set again,
    // which leaves bypass_domains absent on purpose. It works through prefs_, which refuses
    // nothing.
    const auto arrange = [this] {
        for (const char* key : {"bypass_countries", "locale", "bypass_domains", "bypass_ip_rules"}) prefs_->remove(key);
        prefs_->setString("bypass_countries", "ru");
        prefs_->setString("locale", "ar");
        prefs_->setStringList("bypass_ip_rules", {"10.0.0.0/8"});
    };
    for (const char* refused : {"bypass_countries", "locale", "bypass_domains", "bypass_ip_rules"}) {
        SCOPED_TRACE(refused);
        arrange();
        SettingsStore refusing(std::make_shared<KeyRefusingPreferenceStore>(path(), refused));
        EXPECT_THROW(runTask(refusing.saveTogether(changes())), PlatformError);
        const QSettingsPreferenceStore file = reopened();
        EXPECT_EQ(file.getString("bypass_countries"), "ru");
        EXPECT_EQ(file.getString("locale"), "ar");
        EXPECT_FALSE(file.contains("bypass_domains"));
        EXPECT_EQ(file.getStringList("bypass_ip_rules"), Strings{"10.0.0.0/8"});
    }
    // The same changes on a store that refuses nothing. This shows that they do land, so the
    // unchanged values in the loop come from the putting back and not from a save that does
    // nothing.
    arrange();
    runTask(store_->saveTogether(changes()));
    const QSettingsPreferenceStore file = reopened();
    EXPECT_EQ(file.getString("bypass_countries"), "cn");
    EXPECT_FALSE(file.contains("locale"));
    EXPECT_EQ(file.getStringList("bypass_domains"), Strings{"example.org"});
    EXPECT_EQ(file.getStringList("bypass_ip_rules"), Strings{"192.0.2.0/24"});
}

// Both the empty text and nullopt end with the key gone, not with an empty value stored. A
// language code is saved before each removal so that there is something to remove.
TEST_F(SettingsStoreTest, LocaleIsStoredAsGivenAndEmptyOrNoneRemovesIt) {
    runTask(store_->saveLocaleCode("ru"));
    EXPECT_EQ(reopened().getString("locale"), "ru");
    EXPECT_EQ(runTask(store_->loadLocaleCode()), "ru");

    runTask(store_->saveLocaleCode(""));
    EXPECT_FALSE(reopened().contains("locale"));

    runTask(store_->saveLocaleCode("de"));  // the facade does not judge; the controller does
    EXPECT_EQ(runTask(store_->loadLocaleCode()), "de");
    runTask(store_->saveLocaleCode(std::nullopt));
    EXPECT_FALSE(reopened().contains("locale"));
}

// The planted "light" shows that the load does not pass on what is stored. Saving takes no
// argument and replaces the planted value with "dark".
TEST_F(SettingsStoreTest, ThemeAlwaysReadsDarkAndWritesDark) {
    prefs_->setString("theme_mode", "light");
    EXPECT_EQ(runTask(store_->loadThemeMode()), "dark");
    runTask(store_->saveThemeMode());
    EXPECT_EQ(reopened().getString("theme_mode"), "dark");
}

TEST_F(SettingsStoreTest, BypassModeWritesOnlyExactModeNamesAndReadsUnchecked) {
    // Each pair is the given text and the text expected in the file. Matching is exact:
    // "BypassSelected" differs by one capital and " bypassSelected" by a leading space, so both
    // are stored as "disabled".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"disabled", "disabled"},         {"bypassSelected", "bypassSelected"},
        {"vpnOnlySelected", "vpnOnlySelected"}, {"BypassSelected", "disabled"},
        {"vpnonlyselected", "disabled"},  {" bypassSelected", "disabled"},
        {"", "disabled"},                 {"split", "disabled"},
    };
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        runTask(store_->save(RoutingSettings::appBypassMode, given));
        EXPECT_EQ(reopened().getString("app_bypass_mode"), stored);
        EXPECT_EQ(runTask(store_->load(RoutingSettings::appBypassMode)), stored);
    }
    // Planted past the save, which would have turned it into "disabled". The load hands it back
    // unchanged, so code that reads the mode must cope with a name it does not know.
    prefs_->setString("app_bypass_mode", "legacyMode");
    EXPECT_EQ(runTask(store_->load(RoutingSettings::appBypassMode)), "legacyMode");
}

TEST_F(SettingsStoreTest, ListsAreNormalisedOnWriteAndRoundTrip) {
    struct ListCase {
        const char* key;
        StoredSetting<Strings> row;
    };
    // Countries are missing here because they are stored as one text; they have their own tests
    // below.
    const std::vector<ListCase> cases = {
        {"excluded_apps", RoutingSettings::excludedApps},
        {"bypass_service_ids", RoutingSettings::bypassServiceIds},
        {"bypass_ip_rules", RoutingSettings::bypassIpRules},
        {"bypass_domains", RoutingSettings::bypassDomains},
    };
    // Traced: "  Example.com " is trimmed to "Example.com", "" and "   " are dropped as blank, and
    // "example.COM" is dropped as a repeat when case is ignored. The first spelling and the given
    // order survive, which leaves three entries.
    const Strings given = {"  Example.com ", "", "b.org", "example.COM", "   ", "a.net"};
    const Strings expected = {"Example.com", "b.org", "a.net"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.row.key, c.key);
        runTask(store_->save(c.row, given));
        EXPECT_EQ(reopened().getStringList(c.key), expected);
        EXPECT_EQ(runTask(store_->load(c.row)), expected);
        // The file still holds the three entries from the save above, so an empty list has to
        // replace them and not be skipped as nothing to write.
        runTask(store_->save(c.row, Strings{}));
        EXPECT_EQ(reopened().getStringList(c.key), Strings{});
    }
}

TEST_F(SettingsStoreTest, CountriesAreCommaJoined) {
    // The second "ru" is dropped and the rest keep the order given; they are not sorted.
    runTask(store_->save(RoutingSettings::bypassCountries, Strings{"ru", "cn", "ir", "ru"}));
    EXPECT_EQ(reopened().getString("bypass_countries"), "ru,cn,ir");
    // The extra parentheses are needed: braces do not protect commas from the preprocessor, which
    // would split the list into several macro arguments.
    EXPECT_EQ(runTask(store_->load(RoutingSettings::bypassCountries)), (Strings{"ru", "cn", "ir"}));

    runTask(store_->save(RoutingSettings::bypassCountries, Strings{}));
    EXPECT_EQ(reopened().getString("bypass_countries"), "");  // the key exists, empty
    EXPECT_EQ(runTask(store_->load(RoutingSettings::bypassCountries)), Strings{});
}

TEST_F(SettingsStoreTest, CountriesReadTrimmedKeepingEmptyParts) {
    // Each stored text is split at commas, its parts are trimmed, and repeats are dropped. An
    // empty part between commas is kept, so "us,,de" gives three entries, and "," gives two empty
    // parts that fall together into one.
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"us", {"us"}},
        {" us , de ", {"us", "de"}},
        {"us,,de", {"us", "", "de"}},
        {"us,us", {"us"}},
        {",", {""}},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        prefs_->setString("bypass_countries", stored);
        EXPECT_EQ(runTask(store_->load(RoutingSettings::bypassCountries)), expected);
    }
    prefs_->setBool("bypass_countries", true);  // present but not a text: the empty text
    EXPECT_EQ(runTask(store_->load(RoutingSettings::bypassCountries)), Strings{});
}

TEST_F(SettingsStoreTest, LastServerRoundTripsThroughItsStoredForm) {
    DiagnosticServerSummary summary;
    summary.id = "srv-7";
    summary.code = "de";
    summary.region = "Frankfurt";
    summary.displayLabel = "Germany";
    // The time ends in 123 milliseconds, which must come back as the .123 of the stored text; a
    // form that cut to whole seconds would fail both the text check and the round trip.
    summary.lastConnectedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1714566600123));
    summary.endpointAddress = "203.0.113.5";  // not part of the stored form
    runTask(store_->save(kLastSuccessfulDiagnosticServer, std::optional(summary)));
    // Compares the whole text, so field names, their order and the time format are all fixed.
    EXPECT_EQ(reopened().getString("last_successful_diagnostic_server"),
              R"({"id":"srv-7","code":"de","region":"Frankfurt","displayLabel":"Germany",)"
              R"("lastConnectedAt":"2024-05-01T12:30:00.123Z"})");

    auto loaded = runTask(store_->load(kLastSuccessfulDiagnosticServer));
    ASSERT_TRUE(loaded);
    // The address was never written, so it is cleared in the original before the two are compared
    // as whole objects.
    summary.endpointAddress.reset();
    EXPECT_EQ(*loaded, summary);
}

TEST_F(SettingsStoreTest, DamagedLastServerIsRemovedOnLoad) {
    // The load gives nullopt in each case; keyKept tells whether the stored text is left in place
    // or removed by that load.
    struct Case {
        std::string stored;
        bool keyKept;
    };
    const std::vector<Case> cases = {
        {"", true},                          // empty: none, kept
        {R"({"code":"de"})", true},          // an object without id: none, kept
        {R"({"id":"   "})", true},           // a blank id counts as none
        {R"([{"id":"a"}])", false},          // valid JSON, not an object
        {"42", false},
        {"null", false},
        {R"("just text")", false},
        {"not json at all", false},          // does not decode
        {R"({"id":"a")", false},             // truncated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written anew each round, so the key is present before the load even when the round
        // before had it removed.
        prefs_->setString("last_successful_diagnostic_server", c.stored);
        EXPECT_EQ(runTask(store_->load(kLastSuccessfulDiagnosticServer)), std::nullopt);
        EXPECT_EQ(reopened().contains("last_successful_diagnostic_server"), c.keyKept);
    }
}

}  // namespace
}  // namespace zelvo
