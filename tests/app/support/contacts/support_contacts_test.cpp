// Support contacts: the backend's information over the fake backend, the built-in fallback, the
// Telegram support link and the loader's language rules.
#include <gtest/gtest.h>

#include "app/support/contacts/support_contacts_service.h"
#include "app/support/contacts/support_info_loader.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::runTask;
using testing::spinUntil;
using usermanager::CreateSupportTelegramLinkResponse;
using usermanager::GetSupportInfoResponse;

GetSupportInfoResponse answer(const std::string& title, const std::string& locale = "en") {
    GetSupportInfoResponse r;
    r.set_success(true);
    r.set_locale(locale);
    r.set_title(title);
    r.set_description("Write to us");
    r.set_working_hours("24/7");
    r.add_quick_actions("Tip one");
    r.add_quick_actions("  ");
    auto* link = r.add_links();
    link->set_kind("telegram_support_bot");
    link->set_label("Bot");
    link->set_value("@zelvo_bot");
    link->set_url("https://t.me/zelvo_bot");
    return r;
}

class SupportContactsTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        service = std::make_unique<SupportContactsService>(*client, SupportContactSettings{});
    }
    std::unique_ptr<SupportContactsService> service;
};

TEST_F(SupportContactsTest, SupportInfoCarriesOnlyTheLocaleAndMapsTheAnswer) {
    storeTokens("access-1", "refresh-1", "user-1");  // a session exists, and still nothing of it is sent
    backend.enqueue<GetSupportInfoResponse>(kUserManager, "GetSupportInfo", answer("Support"));
    const SupportInfo info = runTask(service->fetchSupportInfo("zh"));
    EXPECT_EQ(info.title, "Support");
    EXPECT_EQ(info.description, "Write to us");
    EXPECT_EQ(info.workingHours, "24/7");
    EXPECT_EQ(info.quickActions, (std::vector<std::string>{"Tip one", "  "}));
    ASSERT_EQ(info.contacts.size(), 1u);
    EXPECT_EQ(info.contacts[0], (SupportContact{"telegram_support_bot", "Bot", "@zelvo_bot", "https://t.me/zelvo_bot"}));
    EXPECT_TRUE(info.offersTelegramSupport());

    const auto calls = backend.callsTo(kUserManager, "GetSupportInfo");
    ASSERT_EQ(calls.size(), 1u);
    // Exactly one entry of our own: what gRPC adds for the transport is all that is beside it.
    std::vector<std::string> own;
    for (const auto& [key, values] : calls[0].metadata)
        if (key != "user-agent" && key != "te" && key != "content-type" && key.rfind("grpc-", 0) != 0 && key[0] != ':')
            for (const auto& value : values) own.push_back(key + "=" + value);
    EXPECT_EQ(own, (std::vector<std::string>{"x-locale=zh"}));
    EXPECT_EQ(calls[0].requestAs<usermanager::GetSupportInfoRequest>().locale(), "zh");
    ASSERT_TRUE(calls[0].deadline);
    const auto left = *calls[0].deadline - std::chrono::system_clock::now();
    EXPECT_LE(left, 8s);
    EXPECT_GT(left, 5s);
}

TEST_F(SupportContactsTest, RefusalsAndFailuresReachTheCaller) {
    GetSupportInfoResponse refused;
    refused.set_success(false);
    refused.set_message("Support is resting");
    backend.enqueue<GetSupportInfoResponse>(kUserManager, "GetSupportInfo", refused);
    try {
        runTask(service->fetchSupportInfo("en"));
        FAIL() << "expected a refusal";
    } catch (const SupportRequestError& e) {
        EXPECT_EQ(e.textForm(), "Support is resting");
        EXPECT_EQ(e.typeName(), "SupportRequestException");
    }
    EXPECT_EQ(SupportRequestError("").textForm(), "Support info request failed");
    backend.enqueueError(kUserManager, "GetSupportInfo", grpc::StatusCode::UNAVAILABLE, "down");
    EXPECT_THROW(runTask(service->fetchSupportInfo("en")), GrpcError);
}

TEST_F(SupportContactsTest, BuiltInInformationIsRussianForRussianAndEnglishOtherwise) {
    const SupportContactSettings settings;
    for (const char* code : {"ru", "RU", "ru-RU"}) {
        const SupportInfo info = service->defaultSupportInfo(code);
        EXPECT_EQ(info.title, "Поддержка Зелво VPN") << code;
        EXPECT_EQ(info.quickActions.back(), "По вопросам сотрудничества пишите на " + settings.cooperationMailboxRu + ".");
        EXPECT_EQ(info.contacts[0].value, settings.supportMailboxRu);
    }
    for (const char* code : {"en", "zh", "ar", "", "uk"}) {
        const SupportInfo info = service->defaultSupportInfo(code);
        EXPECT_EQ(info.title, "Zelvo VPN Support") << code;
        EXPECT_EQ(info.workingHours, "MSK: Mon-Fri 10:00-21:00, Sat-Sun 12:00-18:00");
        ASSERT_EQ(info.quickActions.size(), 4u);
        EXPECT_EQ(info.quickActions[3], "For cooperation, contact " + settings.cooperationMailbox + ".");
        EXPECT_FALSE(info.offersTelegramSupport());
        ASSERT_EQ(info.contacts.size(), 4u);
        EXPECT_EQ(info.contacts[0], (SupportContact{"email", "Support", settings.supportMailbox,
                                                    "mailto:" + settings.supportMailbox + "?subject=Zelvo%20VPN%20support"}));
        EXPECT_EQ(info.contacts[1].url, "mailto:" + settings.cooperationMailbox + "?subject=Zelvo%20VPN%20cooperation");
        EXPECT_EQ(info.contacts[2], (SupportContact{"telegram", "News", "t.me/zelvo_news", "https://t.me/zelvo_news"}));
        EXPECT_EQ(info.contacts[3], (SupportContact{"telegram", "Telegram support bot", "@zelvo_support_bot",
                                                    "https://t.me/zelvo_support_bot"}));
    }
}

TEST_F(SupportContactsTest, TelegramSupportLinkPrefersASafeServerLinkElseBuildsOne) {
    storeTokens("access-1", "refresh-1", "user-1");
    const struct {
        const char* deepLink;
        const char* user;
        const char* token;
        const char* expected;  // empty: "Telegram support bot link is missing"
    } cases[] = {
        {" https://t.me/zelvo_bot?start=abc ", "", "", "https://t.me/zelvo_bot?start=abc"},
        {"tg://resolve?domain=zelvo_bot&start=abc", "", "", "tg://resolve?domain=zelvo_bot&start=abc"},
        {"/zelvo_bot?start=abc", "@zelvo_bot", "tok en/+", "https://t.me/zelvo_bot?start=tok%20en%2F%2B"},
        {"javascript:alert(1)", " zelvo_bot ", "t1", "https://t.me/zelvo_bot?start=t1"},
        {"http://t.me/zelvo_bot", "zelvo_bot", "t2", "https://t.me/zelvo_bot?start=t2"},
        {"file:///etc/passwd", "zelvo_bot", "", ""},
        {"", "@", "t3", ""},
    };
    for (const auto& c : cases) {
        CreateSupportTelegramLinkResponse r;
        r.set_success(true);
        r.set_bot_deep_link_url(c.deepLink);
        r.set_bot_username(c.user);
        r.set_link_token(c.token);
        backend.enqueue<CreateSupportTelegramLinkResponse>(kUserManager, "CreateSupportTelegramLink", r);
        if (*c.expected) {
            EXPECT_EQ(runTask(service->createTelegramSupportLink()).toString(QUrl::FullyEncoded).toStdString(), c.expected)
                << c.deepLink;
        } else {
            try {
                runTask(service->createTelegramSupportLink());
                ADD_FAILURE() << "expected the missing link for " << c.deepLink;
            } catch (const SupportRequestError& e) {
                EXPECT_EQ(e.textForm(), "Telegram support bot link is missing");
            }
        }
    }
    CreateSupportTelegramLinkResponse refused;
    refused.set_success(false);
    refused.set_message("Link Telegram first");
    backend.enqueue<CreateSupportTelegramLinkResponse>(kUserManager, "CreateSupportTelegramLink", refused);
    try {
        runTask(service->createTelegramSupportLink());
        FAIL() << "expected a refusal";
    } catch (const SupportRequestError& e) {
        EXPECT_EQ(e.textForm(), "Link Telegram first");
    }
}

TEST(SupportLocale, TheChosenLanguageWinsElseTheTextsLanguage) {
    EXPECT_EQ(resolveSupportLocale(std::string("ru_RU"), "en"), "ru");
    EXPECT_EQ(resolveSupportLocale(std::string("ZH-Hant-TW"), "en"), "zh");
    EXPECT_EQ(resolveSupportLocale(std::nullopt, "ar"), "ar");
    EXPECT_EQ(resolveSupportLocale(std::string(""), "zh_CN"), "zh");
}

TEST_F(SupportContactsTest, LoaderAsksOncePerLanguageFallsBackAndLetsTheLastLanguageWin) {
    int changes = 0;
    SupportInfoLoader loader(*service, [&] { ++changes; });

    // The backend fails for "zh": the built-in English information, without a message.
    backend.enqueueError(kUserManager, "GetSupportInfo", grpc::StatusCode::UNAVAILABLE, "down");
    loader.setSupportLocale(" ZH-cn ");
    EXPECT_EQ(loader.supportLocale(), "zh");
    EXPECT_TRUE(loader.loading());
    ASSERT_TRUE(spinUntil([&] { return !loader.loading(); }));
    ASSERT_TRUE(loader.info());
    EXPECT_EQ(loader.info()->title, "Zelvo VPN Support");
    EXPECT_EQ(backend.callsTo(kUserManager, "GetSupportInfo").at(0).header("x-locale"), "zh");

    // The same language again asks nothing; an empty code does nothing.
    loader.setSupportLocale("zh");
    loader.setSupportLocale("  ");
    testing::drainEvents();
    EXPECT_EQ(backend.callsTo(kUserManager, "GetSupportInfo").size(), 1u);

    // A slow "ru" answer that comes after the "en" one is dropped; the information shown meanwhile stays.
    backend.enqueue<GetSupportInfoResponse>(kUserManager, "GetSupportInfo",
                                            testing::FakeReply<GetSupportInfoResponse>(answer("Russian", "ru")).withDelay(400ms));
    backend.enqueue<GetSupportInfoResponse>(kUserManager, "GetSupportInfo", answer("English"));
    loader.setSupportLocale("ru");
    EXPECT_EQ(loader.info()->title, "Zelvo VPN Support");
    ASSERT_TRUE(spinUntil([&] { return backend.callsTo(kUserManager, "GetSupportInfo").size() == 2; }));
    loader.setSupportLocale("en");
    ASSERT_TRUE(spinUntil([&] { return loader.info()->title == "English"; }));
    testing::spinFor(600ms);
    EXPECT_EQ(loader.info()->title, "English");
    EXPECT_FALSE(loader.loading());
    EXPECT_GE(changes, 4);
}

}  // namespace
}  // namespace zelvo
