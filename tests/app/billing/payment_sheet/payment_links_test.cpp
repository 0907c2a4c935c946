// Payment links: the Telegram deep-link conversions, the hosts that count as Telegram's, and how a
// link is opened: the mode, the messenger deep link, the external retry when a link did not open, and
// the refusal of schemes that must not reach another application.
#include <gtest/gtest.h>

#include <memory>

#include "app/api/errors/payment_errors.h"
#include "app/billing/payment_sheet/payment_links.h"
#include "engine/platform/url_opener.h"
#include "tests/app/billing/payment_sheet/recording_link_opener.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::RecordingLinkOpener;
using testing::runTask;

// Gives the deep link as text, or "none" where there is no conversion. Full encoding keeps escapes
// visible, so a "$" in the domain is compared as %24.
std::string deepLinkOf(const std::string& link) {
    const auto deep = telegramInvoiceDeepLink(QUrl(QString::fromStdString(link)), TelegramLinkSettings{});
    return deep ? deep->toString(QUrl::FullyEncoded).toStdString() : "none";
}

TEST(PaymentLinksTest, TelegramWebLinksBecomeTheMessengersDeepLinks) {
    const struct {
        const char* link;
        const char* deepLink;
    } cases[] = {
        {"tg://resolve?domain=shop&start=x", "tg://resolve?domain=shop&start=x"},  // tg stays as it is
        {"https://t.me/$AbC-1", "tg://invoice?slug=AbC-1"},
        {"https://t.me/InVoIcE/slug_2", "tg://invoice?slug=slug_2"},
        {"https://WWW.Telegram.Dog/$s", "tg://invoice?slug=s"},
        {"https://t.me/$", "tg://resolve?domain=%24"},  // a lone "$" is no slug
        {"https://t.me/invoice/", "tg://resolve?domain=invoice"},
        {"https://t.me/shop_bot?start=abc&x=1", "tg://resolve?domain=shop_bot&start=abc&x=1"},
        {"https://t.me/shop_bot?domain=other&x=1", "tg://resolve?domain=other&x=1"},  // its own domain wins
        {"https://t.me/bot?start=a%20b%2Bc", "tg://resolve?domain=bot&start=a+b%2Bc"},  // query components
        {"https://t.me", "none"},
        {"https://t.me/", "none"},
        {"https://pay.example.com/$abc", "none"},
        {"https://t.me.example.com/$abc", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(deepLinkOf(c.link), c.deepLink) << c.link;
}

// The slug is what follows "$", or the segment after "invoice"; further segments are ignored, so
// /INVOICE/inv/x still gives "inv".
TEST(PaymentLinksTest, SlugsAndHosts) {
    const struct {
        const char* link;
        std::optional<std::string> slug;
    } slugs[] = {
        {"https://t.me/$inv", "inv"},      {"https://t.me/invoice/inv", "inv"}, {"https://t.me/INVOICE/inv/x", "inv"},
        {"https://t.me/$", std::nullopt},  {"https://t.me/invoice", std::nullopt}, {"https://t.me/bot", std::nullopt},
        {"https://t.me", std::nullopt},
    };
    for (const auto& c : slugs) EXPECT_EQ(telegramInvoiceSlug(QUrl(c.link)), c.slug) << c.link;

    TelegramLinkSettings settings;
    // The configured host is accepted beside the built-in ones, which stay valid.
    settings.linkHost = "tg.zelvo.test";
    for (const char* host : {"t.me", "WWW.T.ME", "telegram.me", "www.telegram.dog", "tg.zelvo.test"})
        EXPECT_TRUE(isTelegramLinkHost(host, settings)) << host;
    for (const char* host : {"", "me", "t.me.example.com", "www.www.t.me", "ww.t.me", "telegram.org"})
        EXPECT_FALSE(isTelegramLinkHost(host, settings)) << host;

    EXPECT_EQ(telegramTopUpBotLink(TelegramLinkSettings{}).toString().toStdString(),
              "https://t.me/zelvo_topup_bot?start=balance_topup");
    // The bot link is itself a Telegram web link, so it passes through the same conversion and
    // keeps its start parameter.
    EXPECT_EQ(deepLinkOf(telegramTopUpBotLink(TelegramLinkSettings{}).toString().toStdString()),
              "tg://resolve?domain=zelvo_topup_bot&start=balance_topup");
}

TEST(PaymentLinksTest, ALinkOpensInItsModeAndAgainExternallyWhenItDidNotOpen) {
    const struct {
        const char* link;
        bool viaTelegram;
        // Modes in which the recording opener reports that the link did not open, which is what
        // sets off the external retry.
        std::set<LinkOpenMode> refuse;
        // Every attempt in order, with its mode in front, refused ones included; two entries
        // therefore mean a first try and a retry.
        std::vector<std::string> opened;
    } cases[] = {
        {"tg://resolve?domain=shop", true, {}, {"external tg://resolve?domain=shop"}},
        {"https://t.me/$inv", true, {}, {"external tg://invoice?slug=inv"}},
        {"https://t.me", true, {}, {"external https://t.me"}},
        {"https://pay.example.com/c?id=1", true, {}, {"external https://pay.example.com/c?id=1"}},
        {"https://pay.example.com/c?id=1", false, {}, {"in-app https://pay.example.com/c?id=1"}},
        {"http://pay.example.com/c", false, {LinkOpenMode::inAppView},
         {"in-app http://pay.example.com/c", "external http://pay.example.com/c"}},
        // The messenger is not there: the web link itself, never the deep link, goes out again.
        {"https://t.me/$inv", true, {LinkOpenMode::externalApplication},
         {"external tg://invoice?slug=inv", "external https://t.me/$inv"}},
    };
    for (const auto& c : cases) {
        // A new opener for each case keeps the records apart. It is shared because the test reads
        // the record after handing the opener on.
        auto opener = std::make_shared<RecordingLinkOpener>();
        opener->refuse = c.refuse;
        runTask(openPaymentLink(RecordingLinkOpener::over(opener), {}, c.link, c.viaTelegram));
        EXPECT_EQ(opener->opened, c.opened) << c.link << (c.viaTelegram ? " via Telegram" : "");
    }
}

// A server's link of another scheme never reaches an application: refused before anything opens.
TEST(PaymentLinksTest, OtherSchemesAreRefusedWithThePaymentTextAndMalformedLinksFail) {
    for (const char* link : {"file:///etc/passwd", "smb://host/share", "javascript:alert(1)", "zelvo://balance/topup",
                             "mailto:a@b.c"}) {
        auto opener = std::make_shared<RecordingLinkOpener>();
        try {
            // The flag is true so that the link takes the external mode, the one that would hand
            // it to another application.
            runTask(openPaymentLink(RecordingLinkOpener::over(opener), {}, link, true));
            ADD_FAILURE() << link << " was not refused";
        } catch (const PaymentError& error) {
            EXPECT_EQ(error.message(), "Could not process the payment. Try again.");
            // The link comes from the server, so the exception's own text must not repeat it
            // either.
            EXPECT_EQ(std::string(error.what()).find(link), std::string::npos);
        }
        EXPECT_TRUE(opener->opened.empty()) << link;
    }
    auto opener = std::make_shared<RecordingLinkOpener>();
    // The unclosed bracket makes the address unparsable. That is a FormatError and not the payment
    // error, although the scheme itself is allowed.
    EXPECT_THROW(runTask(openPaymentLink(RecordingLinkOpener::over(opener), {}, "http://[::1", false)), FormatError);
    EXPECT_TRUE(opener->opened.empty());
}

// Stands one level below the recording link opener and sees bare addresses without a mode, so an
// in-app try and an external one look the same in its list.
class RecordingUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> open(std::string url) override {
        // Recorded before the answer is given, so an attempt that is answered with false is listed
        // too.
        urls.push_back(url);
        co_return answer;
    }
    std::vector<std::string> urls;
    bool answer = true;
};

// The platform's in-app view takes http and https only; its failure reaches the caller, and the
// external retry is not made.
TEST(PaymentLinksTest, ThePlatformInAppViewRefusesOtherSchemesWithoutTheExternalRetry) {
    auto platform = std::make_shared<RecordingUrlOpener>();
    const PaymentLinkOpener opener = platformPaymentLinkOpener(platform);
    // Without the Telegram flag the link goes to the in-app view, so the refusal is a
    // PlatformError and not the PaymentError of the external mode.
    EXPECT_THROW(runTask(openPaymentLink(opener, {}, "tg://resolve?domain=a", false)), PlatformError);
    EXPECT_THROW(runTask(openPaymentLink(opener, {}, "file:///tmp/x", false)), PlatformError);
    EXPECT_TRUE(platform->urls.empty());

    runTask(openPaymentLink(opener, {}, "https://pay.example.com/c", false));
    runTask(openPaymentLink(opener, {}, "https://t.me/$inv", true));
    // Both modes end in the same platform opener: the first link arrives as it was, the second as
    // its deep link.
    EXPECT_EQ(platform->urls, (std::vector<std::string>{"https://pay.example.com/c", "tg://invoice?slug=inv"}));

    platform->urls.clear();
    platform->answer = false;
    runTask(openPaymentLink(opener, {}, "https://pay.example.com/c", false));
    // The same address twice is the in-app try followed by the external retry. The retry fails as
    // well, yet the call ends without an exception.
    EXPECT_EQ(platform->urls, (std::vector<std::string>{"https://pay.example.com/c", "https://pay.example.com/c"}));
}

TEST(PaymentLinksTest, SettingsAreCheckedAndRead) {
    RuntimeSettings settings(TelegramLinkSettings::definitions());
    EXPECT_THROW(settings.set("telegram_topup_bot_handle", "bad handle"), FormatError);
    // One bad entry is enough to refuse the whole list.
    EXPECT_THROW(settings.set("telegram_web_domains", "t.me, not a host"), FormatError);
    // Entries are trimmed and put in lower case when read, so " T.me " comes back as "t.me".
    settings.set("telegram_web_domains", " T.me ,example.org");
    settings.set("telegram_topup_bot_handle", "pay_bot");
    const auto read = TelegramLinkSettings::from(settings);
    EXPECT_EQ(read.webDomains, (std::vector<std::string>{"t.me", "example.org"}));
    EXPECT_EQ(read.topUpBotHandle, "pay_bot");
    EXPECT_EQ(read.linkHost, "t.me");  // declared by the support contacts; the default here
}

}  // namespace
}  // namespace zelvo
