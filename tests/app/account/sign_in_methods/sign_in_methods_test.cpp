// Which methods the sign-in page offers, the Apple and Google availability checks, and the Apple and
// Google sign-in through scripted plugins into the account store against the fake backend.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/account/policy/client_version_policy_state.h"
#include "app/account/sign_in_methods/apple_sign_in.h"
#include "app/account/sign_in_methods/google_sign_in.h"
#include "app/account/sign_in_methods/sign_in_methods.h"
#include "engine/core/errors.h"
#include "plugins/stand_in_plugin.h"
#include "testing/platform_fakes/platform_fakes.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using testing::FakePlatformService;
using testing::kUserManager;
using testing::runTask;
using Form = SignInFormMethod;
using Provider = SignInProvider;

// Exercises the sign-in rules in two stages. Plain functions are first called directly with tables
// of inputs and scripted fake plugins: the offer, its texts, availability, cancellation and the
// nonce. The fixture then builds an account store whose identity hooks lead to those fakes. A test
// there scripts the plugin, sets up the backend's answer where one is needed, runs the sign-in
// task, and checks the store's state and the Authenticate request decoded from its bytes. Scripts
// and answers have to be in place before the task runs.
ClientVersionPolicyState policyDisabling(std::vector<std::string> features) {
    usermanager::GetClientVersionPolicyResponse policy;
    policy.set_success(true);
    for (const auto& feature : features) policy.add_features_disabled(feature);
    VirtualClock clock;
    return ClientVersionPolicyState::checked(ClientVersionPolicyMode::supported, policy, clock);
}

// The expected vectors fix the order of the offer as well as its content. In the row with
// mixed-case names, " Login_Password_Auth_V1 " removes loginPassword and leaves emailOtp and
// seedPhrase; Telegram is disabled and Google unavailable, so Apple alone remains. Telegram has no
// availability flag, so only the policy can remove it.
TEST(SignInMethodsTest, OfferFollowsThePolicyAndTheProvidersAvailability) {
    const struct {
        const char* name;
        // Feature keys as the policy would deliver them, so a row can carry odd case and padding
        // through to the matching.
        std::vector<std::string> disabled;
        bool apple;
        bool google;
        std::vector<Form> forms;
        std::vector<Provider> providers;
    } cases[] = {
        {"everything", {}, true, true, {Form::emailOtp, Form::loginPassword, Form::seedPhrase},
         {Provider::telegram, Provider::apple, Provider::google}},
        {"this machine: Apple and Google unavailable", {}, false, false,
         {Form::emailOtp, Form::loginPassword, Form::seedPhrase}, {Provider::telegram}},
        {"allowed but unavailable Apple", {}, false, true, {Form::emailOtp, Form::loginPassword, Form::seedPhrase},
         {Provider::telegram, Provider::google}},
        {"names are matched trimmed and in any case", {" Login_Password_Auth_V1 ", "TELEGRAM_AUTH_CHALLENGE_V1"}, true,
         false, {Form::emailOtp, Form::seedPhrase}, {Provider::apple}},
        {"providers off", {"apple_sso_auth_v1", "google_sso_auth_v1", "telegram_auth_challenge_v1"}, true, true,
         {Form::emailOtp, Form::loginPassword, Form::seedPhrase}, {}},
        {"no form method", {"email_otp_auth_v1", "login_password_auth_v1", "seed_phrase_auth_v1"}, false, false,
         {}, {Provider::telegram}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each row so that disabled keys don't carry over. The predicate below
        // holds it by reference, so it has to outlive both offer calls.
        const auto policy = policyDisabling(c.disabled);
        const FeatureDisabled disabled = [&](const std::string& key) { return policy.isFeatureDisabled(key); };
        EXPECT_EQ(offeredFormMethods(disabled), c.forms);
        EXPECT_EQ(offeredProviders(disabled, c.apple, c.google), c.providers);
    }
    // With no predicate given, nothing counts as disabled. Telegram is still offered, since it
    // doesn't depend on either availability flag.
    EXPECT_EQ(offeredProviders({}, false, false), std::vector<Provider>{Provider::telegram});
    EXPECT_EQ(offeredFormMethods({}), (std::vector<Form>{Form::emailOtp, Form::loginPassword, Form::seedPhrase}));
}

// The button label depends on provider, flow and language, while the failure text takes no flow
// and reads the same for login and registration.
TEST(SignInMethodsTest, ProviderTextsFollowTheFlow) {
    const auto& en = lookupAppLocalizations(AppLanguage::en);
    const auto& ru = lookupAppLocalizations(AppLanguage::ru);
    EXPECT_EQ(providerButtonLabel(Provider::telegram, SignInFlow::login, en), "Sign in with Telegram");
    EXPECT_EQ(providerButtonLabel(Provider::apple, SignInFlow::registration, en), "Create account with Apple");
    EXPECT_EQ(providerButtonLabel(Provider::google, SignInFlow::registration, ru), "Зарегистрироваться через Google");
    EXPECT_EQ(providerFailedText(Provider::telegram, en), "Could not sign in with Telegram. Try again.");
    // These two functions return C strings, so the contents are compared; EXPECT_EQ would compare
    // the pointers.
    EXPECT_STREQ(providerButtonId(Provider::google), "google_sign_in_button");
    // This is the key that takes Apple out of the offer when the policy lists it as disabled.
    EXPECT_STREQ(providerCapability(Provider::apple), "apple_sso_auth_v1");
}

// ---- availability ------------------------------------------------------------------------------

TEST(SignInMethodsTest, AppleAvailableOnlyWhenThePluginSaysSo) {
    EXPECT_FALSE(runTask(isAppleSignInAvailable(std::make_shared<StandInPlugin>("Sign in with Apple"))));
    EXPECT_FALSE(runTask(isAppleSignInAvailable(nullptr)));
    auto apple = std::make_shared<FakePlatformService>("Sign in with Apple");
    apple->setAvailable(true);
    apple->script("isAvailable", [](const EncodableValue&) { return EncodableValue(true); });
    EXPECT_TRUE(runTask(isAppleSignInAvailable(apple)));
    // Scripting the same method again replaces its answer. An error thrown by the check is turned
    // into "unavailable" and doesn't reach the caller.
    apple->script("isAvailable", [](const EncodableValue&) -> EncodableValue { throw PlatformError("x", "broken"); });
    EXPECT_FALSE(runTask(isAppleSignInAvailable(apple)));
    // The fake is still marked as available, so this false comes from the plugin's own answer.
    apple->script("isAvailable", [](const EncodableValue&) { return EncodableValue(false); });
    EXPECT_FALSE(runTask(isAppleSignInAvailable(apple)));
}

TEST(SignInMethodsTest, GoogleAvailability) {
    // The spaces around the first id are deliberate: the last block checks that the plugin
    // receives it without them.
    const GoogleSignInConfig configured{" 1-a.example ", "2-b.example"};
    {
        SCOPED_TRACE("blank client id: no initialisation");
        auto google = std::make_shared<FakePlatformService>("Google sign-in");
        // Two spaces trim to nothing, so the client id counts as not configured, and a usable
        // server id doesn't make up for it.
        GoogleSignIn signIn(google, {"  ", "2-b.example"});
        EXPECT_FALSE(signIn.clientIdConfigured());
        EXPECT_FALSE(runTask(signIn.isAvailable()));
        // The check ends before the plugin is touched at all.
        EXPECT_TRUE(google->calls().empty());
    }
    {
        SCOPED_TRACE("no implementation here: the initialisation is tried again later");
        auto google = std::make_shared<FakePlatformService>("Google sign-in");
        // Nothing is scripted on this fake, so its init call fails.
        GoogleSignIn signIn(google, configured);
        EXPECT_FALSE(runTask(signIn.isAvailable()));
        EXPECT_FALSE(runTask(signIn.isAvailable()));
        // A failed init isn't remembered, so the second check repeats it. supportsAuthenticate is
        // missing from the list because a check stops once init has failed.
        EXPECT_EQ(google->calls(), (std::vector<std::string>{"init", "init"}));
    }
    {
        SCOPED_TRACE("initialised once, shared by every check");
        auto google = std::make_shared<FakePlatformService>("Google sign-in");
        // Lives outside the script so that the arguments of the init call can still be read after
        // both checks have run.
        EncodableValue initArguments;
        google->script("init", [&](const EncodableValue& a) {
            initArguments = a;
            return EncodableValue();
        });
        google->script("supportsAuthenticate", [](const EncodableValue&) { return EncodableValue(true); });
        GoogleSignIn signIn(google, configured);
        EXPECT_TRUE(runTask(signIn.isAvailable()));
        EXPECT_TRUE(runTask(signIn.isAvailable()));
        // Only the initialisation is kept between checks. The support question goes to the plugin
        // both times, so a changed answer would be noticed.
        EXPECT_EQ(google->calls(),
                  (std::vector<std::string>{"init", "supportsAuthenticate", "supportsAuthenticate"}));
        EXPECT_EQ(*initArguments.get("clientId")->asString(), "1-a.example");
        EXPECT_EQ(*initArguments.get("serverClientId")->asString(), "2-b.example");
    }
}

TEST(SignInMethodsTest, BuildClientIdsHaveTheProjectForm) {
    const auto config = GoogleSignInConfig::fromBuild();
    for (const std::string& id : {config.clientId, config.serverClientId}) {
        SCOPED_TRACE(id);
        // Checked with ASSERT because the positions below need a long enough id: index 45 must
        // exist and have at least one more character after it.
        ASSERT_GT(id.size(), 46u);
        // Twelve digits and a hyphen fill indexes 0 to 12, so the next part starts at 13.
        EXPECT_EQ(id.substr(0, 13), "402719338561-");
        // The search starts at 13 and first meets a character outside a-z and 0-9 at 45, which
        // makes the middle part exactly 45 - 13 = 32 characters long.
        EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 13), 45u);
    }
}

// The error code weighs more than the wording. "authorization/failed" is a failure although its
// text says the user canceled, while under the code "x" similar words do count as Apple's
// cancellation. Codes are also found inside the text of other error types, in any case for Apple:
// "AUTHORIZATION/CANCELED happened" matches.
TEST(SignInMethodsTest, CancellationIsRecognised) {
    const struct {
        const char* name;
        // An exception_ptr can hold any exception type, which lets the rows mix PlatformError and
        // StateError.
        std::exception_ptr error;
        bool apple;
        bool google;
    } cases[] = {
        {"Apple's canceled code", std::make_exception_ptr(PlatformError("authorization/canceled", "The user canceled.")),
         true, false},
        {"another Apple authorization error, whatever its text",
         std::make_exception_ptr(PlatformError("authorization/failed", "user canceled authorization")), false, false},
        {"Apple's code in another error's text",
         std::make_exception_ptr(StateError("AUTHORIZATION/CANCELED happened")), true, false},
        {"Apple's words", std::make_exception_ptr(PlatformError("x", "User cancelled authorization")), true, false},
        {"Google's canceled code", std::make_exception_ptr(PlatformError("canceled", "closed")), false, true},
        {"Google's code in a text", std::make_exception_ptr(StateError("failed with code canceled")), false, true},
        {"Google's words", std::make_exception_ptr(StateError("Sign in cancelled by the user")), false, true},
        {"anything else", std::make_exception_ptr(PlatformError("network", "offline")), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions see the same error, so a row also proves that one provider's cancellation
        // isn't taken for the other's.
        EXPECT_EQ(isAppleSignInCancelled(c.error), c.apple);
        EXPECT_EQ(isGoogleSignInCancelled(c.error), c.google);
    }
}

TEST(SignInMethodsTest, AppleNonceIsThirtyTwoAlphabetCharacters) {
    EXPECT_EQ(appleNonceAlphabet().size(), 64u);
    // W is left out of the alphabet, yet it still holds 64 characters.
    EXPECT_EQ(appleNonceAlphabet().find('W'), std::string::npos);
    // A set drops repeats, so a size of 64 shows that the characters are distinct. begin() and
    // end() come from separate calls, so the function has to return the same string object each
    // time, not a copy.
    EXPECT_EQ(std::set<char>(appleNonceAlphabet().begin(), appleNonceAlphabet().end()).size(), 64u);
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string nonce = generateAppleNonce();
        EXPECT_EQ(nonce.size(), 32u);
        EXPECT_EQ(nonce.find_first_not_of(appleNonceAlphabet()), std::string::npos);
        seen.insert(nonce);
    }
    // With 64^32 possible nonces a chance repeat is out of the question, so fewer than 20 entries
    // would mean the generator repeats itself.
    EXPECT_EQ(seen.size(), 20u);
}

// ---- the flows through the account store -------------------------------------------------------

class SsoSignInTest : public testing::AuthFixture {
protected:
    // The base set-up runs first because rebuild() takes the client, preferences, clock and the
    // rest from the base fixture.
    void SetUp() override {
        AuthFixture::SetUp();
        rebuild();
    }
    // Replaces the fixture's store with one whose hooks lead to the fake plugins. The payments
    // hook only records an event, which lets a test show that no sign-in was started.
    void rebuild() {
        AccountStoreHooks hooks;
        hooks.resetPayments = [this] { events.push_back("resetPayments"); };
        hooks.requestAppleIdentity = [plugin = apple] { return requestAppleIdentity(plugin); };
        // Reached through the fixture, so the store shares this one GoogleSignIn and its
        // initialisation, and mustn't be used after the fixture is gone. The Apple hook holds its
        // own pointer instead.
        hooks.requestGoogleIdentity = [this] { return google->requestIdentity(); };
        store = std::make_unique<AccountStore>(AccountStoreDependencies{*client, *xray, preferences, clock, hooks});
    }
    // Decodes the latest Authenticate call. Without a call it returns a default message, so
    // expectations about its fields fail instead of back() being called on an empty list.
    usermanager::AuthenticateRequest sentRequest() const {
        usermanager::AuthenticateRequest sent;
        const auto calls = backend.callsTo(kUserManager, "Authenticate");
        if (!calls.empty()) sent.ParseFromString(calls.back().requestBytes);
        return sent;
    }

    std::shared_ptr<FakePlatformService> apple = std::make_shared<FakePlatformService>("Sign in with Apple");
    std::shared_ptr<FakePlatformService> googlePlugin = std::make_shared<FakePlatformService>("Google sign-in");
    // Members are initialised in declaration order, so this has to stay below googlePlugin; above
    // it, the constructor would receive a pointer that doesn't exist yet.
    std::unique_ptr<GoogleSignIn> google = std::make_unique<GoogleSignIn>(googlePlugin, GoogleSignInConfig{"1-a", ""});
};

TEST_F(SsoSignInTest, AppleCredentialSignsInWithTheNonceGivenToApple) {
    // The nonce is random and made inside the flow, so the test learns it from the arguments the
    // plugin was given.
    EncodableValue asked;
    apple->script("getAppleIDCredential", [&](const EncodableValue& arguments) {
        asked = arguments;
        return EncodableValue(EncodableMap{{EncodableValue("identityToken"), EncodableValue(" apple-jwt ")},
                                           {EncodableValue("userIdentifier"), EncodableValue("001234.abcd")},
                                           {EncodableValue("email"), EncodableValue()}});
    });
    // The backend answers with a device limit, so registration returns false but leaves a pending
    // limit behind, which is checked at the end.
    answerSignIn(testing::deviceLimitAnswer());
    EXPECT_FALSE(runTask(store->registerWithApple()));

    const auto* scopes = asked.get("scopes")->asList();
    // The list is dereferenced next, so a missing one has to end the test here.
    ASSERT_TRUE(scopes);
    EXPECT_EQ(*scopes, EncodableList{EncodableValue("email")});
    const std::string nonce = *asked.get("nonce")->asString();
    const auto sent = sentRequest();
    EXPECT_EQ(sent.method(), usermanager::AUTH_METHOD_SSO);
    EXPECT_EQ(sent.sso_provider(), "apple");
    EXPECT_EQ(sent.sso_subject(), "001234.abcd");
    // The plugin returned " apple-jwt "; the token is trimmed before it is sent.
    EXPECT_EQ(sent.sso_identity_token(), "apple-jwt");
    // Apple puts the requested nonce into the identity token, so sending any other value would
    // leave the backend with a nonce that doesn't belong to the token.
    EXPECT_EQ(sent.sso_nonce(), nonce);
    EXPECT_EQ(nonce.size(), 32u);
    ASSERT_TRUE(store->pendingDeviceLimit().value());
    EXPECT_EQ(store->pendingDeviceLimit().value()->identity, "Apple") << "no e-mail: the provider's name";
    EXPECT_EQ(store->pendingDeviceLimit().value()->authMethod, "register_apple_sso");
}

TEST_F(SsoSignInTest, GoogleAccountSignsInWithItsIdAndEmail) {
    // Google has to be initialised before authenticate, and an unscripted init fails, so both
    // methods need a script.
    googlePlugin->script("init", [](const EncodableValue&) { return EncodableValue(); });
    googlePlugin->script("authenticate", [](const EncodableValue&) {
        return EncodableValue(EncodableMap{{EncodableValue("idToken"), EncodableValue("google-jwt")},
                                           {EncodableValue("id"), EncodableValue("1099")},
                                           {EncodableValue("email"), EncodableValue(" anna@example.com ")}});
    });
    // This answer and the snapshot name the same user, and both are set up before the task starts.
    answerSignIn(testing::signedInAnswer("access-g", "refresh-g", "user-g"));
    answerSnapshot("user-g");
    EXPECT_TRUE(runTask(store->signInWithGoogle()));

    const auto sent = sentRequest();
    EXPECT_EQ(sent.sso_provider(), "google");
    EXPECT_EQ(sent.sso_subject(), "1099");
    EXPECT_EQ(sent.sso_identity_token(), "google-jwt");
    // Unlike Apple's request, Google's carries no nonce. The has_ check tells an unset field from
    // one sent empty.
    EXPECT_FALSE(sent.has_sso_nonce());
    EXPECT_EQ(store->authMethod(), "google_sso");
    // The e-mail came back padded with spaces and is shown trimmed.
    EXPECT_EQ(store->identityLabel(), "anna@example.com");
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
}

// A closed dialog shows nothing and starts nothing; a failure shows its own text. Neither touches
// the status nor calls the backend.
TEST_F(SsoSignInTest, CancelledOrFailedDialogsNeverReachTheBackend) {
    struct Case {
        const char* name;
        bool apple;
        std::function<EncodableValue(const EncodableValue&)> answer;
        bool cancelled;
        // An empty optional means that no text may remain, so the planted earlier error has to be
        // cleared as well.
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"Apple cancelled", true,
         [](const EncodableValue&) -> EncodableValue { throw PlatformError("authorization/canceled", "canceled"); },
         true, std::nullopt},
        {"Apple without a token", true,
         [](const EncodableValue&) {
             // A token of spaces trims to nothing and is treated like a missing one. The Google
             // row below leaves the key out altogether.
             return EncodableValue(EncodableMap{{EncodableValue("identityToken"), EncodableValue("  ")}});
         },
         false, QString("Apple did not return an identity token.")},
        {"Google cancelled", false,
         [](const EncodableValue&) -> EncodableValue { throw PlatformError("canceled", "closed"); }, true,
         std::nullopt},
        {"Google without a token", false,
         [](const EncodableValue&) { return EncodableValue(EncodableMap{{EncodableValue("id"), EncodableValue("1")}}); },
         false, QString("Google did not return an identity token.")},
    };
    googlePlugin->script("init", [](const EncodableValue&) { return EncodableValue(); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(store->logout());
        // The old text and the inverted flag are planted so that leftovers can't pass: the sign-in
        // itself has to write both values.
        store->setSessionErrorText(QString("earlier error"));
        store->setSsoCancelled(!c.cancelled);
        // Cleared after the logout, so only events from the sign-in itself are counted.
        events.clear();
        if (c.apple) {
            apple->script("getAppleIDCredential", c.answer);
        } else {
            googlePlugin->script("authenticate", c.answer);
        }
        auto signingIn = c.apple ? store->signInWithApple() : store->signInWithGoogle();
        // The task type can't be copied, so it is moved into the runner.
        EXPECT_FALSE(runTask(std::move(signingIn)));
        EXPECT_EQ(store->ssoCancelled(), c.cancelled);
        EXPECT_EQ(store->sessionErrorText(), c.error);
        EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
        EXPECT_TRUE(events.empty()) << "no sign-in started";
    }
    // Counted once after the loop, so it covers all four rows together.
    EXPECT_EQ(backend.callsTo(kUserManager, "Authenticate").size(), 0u);
}

TEST_F(SsoSignInTest, UnavailablePluginFailsWithAText) {
    // Nothing is scripted on the Apple fake, so asking it for a credential fails. The logout first
    // gives the status a known value.
    runTask(store->logout());
    EXPECT_FALSE(runTask(store->signInWithApple()));
    EXPECT_FALSE(store->ssoCancelled());
    // Only the presence of a text is checked, because this error has no wording fixed by the test.
    EXPECT_TRUE(store->sessionErrorText().has_value());
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
}

}  // namespace
}  // namespace zelvo
