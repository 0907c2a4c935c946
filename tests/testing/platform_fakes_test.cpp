// The scriptable platform fakes tests put in App's context.
#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "testing/platform_fakes/platform_fakes.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

// Exercises the fakes that stand in for platform services. A service starts out unavailable and
// answers a method only once a handler is scripted for it, while every call is logged by name
// whatever its outcome. withFakePlatform() fills the empty slots of a context with such fakes and
// leaves the filled ones alone, so a test sets its own service first and calls it afterwards.
TEST(PlatformFakesTest, AServiceRefusesLikeTheStandInUntilScripted) {
    testing::FakePlatformService google("Google sign-in");
    EXPECT_FALSE(google.isAvailable());
    try {
        runTask(google.call("signIn"));
        ADD_FAILURE() << "an unscripted fake answered";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), "unavailable");
        EXPECT_EQ(e.message(), "Google sign-in is not available on this machine");
    }

    google.setAvailable(true);
    // The handler gets the caller's arguments and its result becomes the answer: "n-1" passed
    // below comes back as the nonce.
    google.script("signIn", [](const EncodableValue& arguments) {
        return EncodableValue(EncodableMap{{"idToken", "scripted"}, {"nonce", arguments}});
    });
    // A handler can also throw, and the error reaches whoever awaits the call.
    google.script("signOut", [](const EncodableValue&) -> EncodableValue { throw PlatformError("cancelled", "no"); });
    const EncodableValue answer = runTask(google.call("signIn", "n-1"));
    EXPECT_EQ(*answer.get("idToken")->asString(), "scripted");
    EXPECT_EQ(*answer.get("nonce")->asString(), "n-1");
    EXPECT_THROW(runTask(google.call("signOut")), PlatformError);
    // Being available isn't enough: a method without a handler still fails.
    EXPECT_THROW(runTask(google.call("disconnect")), PlatformError);
    // Refused and failed calls are logged too; the first "signIn" is the one made before any
    // script.
    EXPECT_EQ(google.calls(), (std::vector<std::string>{"signIn", "signIn", "signOut", "disconnect"}));
}

TEST(PlatformFakesTest, AContextGetsEveryMissingServiceAndKeepsItsOwn) {
    auto own = std::make_shared<testing::FakeTimeZone>();
    own->name = "Asia/Tokyo";
    auto context = std::make_shared<AppContext>();
    context->timeZone = own;
    testing::withFakePlatform(context);
    EXPECT_EQ(context->timeZone, own);
    for (const auto* service : {&context->analytics, &context->cloudCore, &context->pushMessaging,
                                &context->googleSignIn, &context->appleSignIn, &context->storePurchase,
                                &context->webView}) {
        // Must be an ASSERT, since the next line dereferences the service.
        ASSERT_NE(*service, nullptr);
        EXPECT_FALSE((*service)->isAvailable()) << (*service)->kind();
    }
    ASSERT_NE(context->fileDialogs, nullptr);
    ASSERT_NE(context->directories, nullptr);
    ASSERT_NE(context->screens, nullptr);
    ASSERT_NE(context->systemTray, nullptr);

    // File dialogs answer in order, then cancel, and remember what they were asked.
    auto dialogs = std::static_pointer_cast<testing::FakeFileDialogs>(context->fileDialogs);
    dialogs->saveAnswers = {"/tmp/a.zelvobak"};
    EXPECT_EQ(context->fileDialogs->saveFile("Export", "backup.zelvobak"), "/tmp/a.zelvobak");
    EXPECT_EQ(context->fileDialogs->saveFile("Export", "backup.zelvobak"), std::nullopt);
    // The cancelled request counts as well.
    ASSERT_EQ(dialogs->saveRequests.size(), 2u);
    EXPECT_EQ(dialogs->saveRequests[0].suggestedName, "backup.zelvobak");
}

}  // namespace
}  // namespace zelvo
