// The pure link functions: bot names, login payloads and commands, the bot links in their order,
// proxy links in pages, and redirect targets; their encodings pinned.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/account/telegram/telegram_links.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

// Four blocks of 16 make 64 hex digits. The second block is in capitals, so the tests also show
// that both cases are accepted and that the payload is passed on unchanged.
const std::string kPayload = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

TEST(TelegramLinksTest, BotNamesAreNormalisedAndOtherLinksGiveNone) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"  zelvo_bot  ", "zelvo_bot"},
        {"@@zelvo_bot", "zelvo_bot"},
        {"https://t.me/zelvo_bot?start=abc", "zelvo_bot"},
        {"HTTP://T.ME/zelvo_bot", "zelvo_bot"},
        {"t.me/zelvo_bot/extra", "zelvo_bot"},
        {"zelvo_bot/more?x=1", "zelvo_bot"},
        {"zelvo_bot?x=1", "zelvo_bot"},
        {"", ""},
        {"   ", ""},
        // Links that are not Telegram links name no bot: never "https:" or "tg:".
        {"https://example.com/x", ""},
        {"tg://resolve?domain=b", ""},
        {"mailto:someone@example.com", ""},
    };
    // The text is trimmed, leading @ signs are dropped, and a t.me prefix is removed with or
    // without a scheme and in either case. What is left is cut at the first slash or question
    // mark, so "t.me/zelvo_bot/extra" gives "zelvo_bot".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalizeTelegramBotName(c.text), c.name);
    }
}

TEST(TelegramLinksTest, DefaultBotStandsInForABlankOrForeignName) {
    EXPECT_EQ(telegramBotNameOrDefault(std::nullopt, "dflt"), "dflt");
    EXPECT_EQ(telegramBotNameOrDefault(std::string(" "), "dflt"), "dflt");
    // A foreign link normalises to an empty name, and an empty name is treated like a missing one.
    EXPECT_EQ(telegramBotNameOrDefault(std::string("https://example.com/x"), "dflt"), "dflt");
    EXPECT_EQ(telegramBotNameOrDefault(std::string("@own_bot"), "dflt"), "own_bot");
    // Without a second argument the fallback is kDefaultTelegramBot.
    EXPECT_EQ(telegramBotNameOrDefault(std::nullopt), std::string(kDefaultTelegramBot));
}

TEST(TelegramLinksTest, BotNameFromLink) {
    EXPECT_EQ(telegramBotNameFromLink("tg://resolve?domain=b&start=x"), "b");
    EXPECT_EQ(telegramBotNameFromLink("TG://RESOLVE?domain=b"), "b");
    EXPECT_EQ(telegramBotNameFromLink("tg://resolve"), "");
    EXPECT_EQ(telegramBotNameFromLink("https://t.me/b/1"), "b");
    EXPECT_EQ(telegramBotNameFromLink("http://T.me/b"), "b");
    EXPECT_EQ(telegramBotNameFromLink("https://t.me/"), "");
    EXPECT_EQ(telegramBotNameFromLink("https://example.com/b"), "");
    // The bracket is never closed, so this is no valid URL. Here that gives an empty name, while
    // redirectTarget() throws a FormatError for the same text.
    EXPECT_EQ(telegramBotNameFromLink("http://[::1"), "");
}

TEST(TelegramLinksTest, LoginPayloadsAndCommands) {
    EXPECT_TRUE(isTelegramLoginPayload(" " + kPayload + " "));
    // One digit too many makes 65 characters. The whole text has to be the payload; a longer run
    // is not cut down to 64.
    EXPECT_FALSE(isTelegramLoginPayload(kPayload + "0"));
    // The length is right, 63 digits and one letter, but "g" is not a hex digit.
    EXPECT_FALSE(isTelegramLoginPayload(kPayload.substr(1) + "g"));
    EXPECT_FALSE(isTelegramLoginPayload(std::nullopt));

    const struct {
        std::string text;
        std::optional<std::string> payload;
    } cases[] = {
        {"Send this to the bot: /login " + kPayload, kPayload},
        {"/login\t" + kPayload + "\nthanks", kPayload},
        {"/LOGIN " + kPayload, std::nullopt},
        {"/login " + kPayload + "0", std::nullopt},
        {"word/login " + kPayload, std::nullopt},
        {"/login", std::nullopt},
        {"", std::nullopt},
    };
    // The command must be in lower case and stand at the start or after white space, with white
    // space before the payload; a tab will do. The payload ends at the newline in the second case,
    // and a run of 65 digits gives none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(extractTelegramLoginCommand(c.text), c.payload);
    }
}

TEST(TelegramLinksTest, PayloadFromLinkStartThenTextCommand) {
    EXPECT_EQ(extractTelegramLoginPayload("tg://resolve?domain=b&start=" + kPayload), kPayload);
    // The command in `text`, its space written as "+" or "%20".
    EXPECT_EQ(extractTelegramLoginPayload("https://t.me/share?text=%2Flogin+" + kPayload), kPayload);
    EXPECT_EQ(extractTelegramLoginPayload("https://t.me/share?text=/login%20" + kPayload), kPayload);
    // A `start` value that is not a payload is passed over quietly, and so is the malformed URL
    // below: both give nullopt and no exception.
    EXPECT_EQ(extractTelegramLoginPayload("https://t.me/b?start=short"), std::nullopt);
    EXPECT_EQ(extractTelegramLoginPayload("http://[::1"), std::nullopt);
}

TEST(TelegramLinksTest, BotLinksInOrderWithoutDuplicates) {
    // Spelled exactly as the function spells its own first link for bot "b", so the first case can
    // show that duplicates are recognised by comparing text.
    const std::string deep = "tg://resolve?domain=b&start=" + kPayload;
    // The message and the bot name given win over what the deep link holds. In the second case the
    // link's 64 f's are a valid payload too, so this is real precedence and not a fallback.
    const struct {
        const char* name;
        std::string deepLink;
        std::string message;
        std::string bot;
        std::vector<std::string> links;
    } cases[] = {
        {"payload in the deep link, bot from it; the deep link equals the first and is dropped",
         deep,
         "",
         "",
         {deep, "https://t.me/b?start=" + kPayload, "tg://resolve?domain=b", "https://t.me/b"}},
        {"payload in the message wins over the deep link's",
         "https://t.me/other?start=" + std::string(64, 'f'),
         "Please send /login " + kPayload,
         "@zelvo_bot",
         {"tg://resolve?domain=zelvo_bot&start=" + kPayload, "https://t.me/zelvo_bot?start=" + kPayload,
          "tg://resolve?domain=zelvo_bot", "https://t.me/zelvo_bot",
          "https://t.me/other?start=" + std::string(64, 'f')}},
        {"no payload: the plain links, then a Telegram deep link",
         "https://t.me/zelvo_bot?ref=x",
         "hello",
         "zelvo_bot",
         {"tg://resolve?domain=zelvo_bot", "https://t.me/zelvo_bot", "https://t.me/zelvo_bot?ref=x"}},
        {"a deep link elsewhere is not tried", "https://example.com/open", "", "b",
         {"tg://resolve?domain=b", "https://t.me/b"}},
        {"no bot at all", "", "", "", {}},
        {"a foreign link as the bot name names no bot", "", "", "https://example.com/x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole vector is compared because order counts: first the links with the payload,
        // then the plain ones, the tg form before the web form in each pair, and last the deep
        // link itself if it is a Telegram link not yet listed.
        EXPECT_EQ(telegramBotLinks(c.deepLink, c.message, c.bot), c.links);
    }
}

TEST(TelegramLinksTest, QueryValuesAreFormEncoded) {
    // Form encoding: a space becomes a plus and a real plus becomes %2B, so the two stay distinct.
    // The letter é is encoded as its two UTF-8 bytes, C3 and A9, and the marks ~ _ . - stay as
    // they are.
    EXPECT_EQ(encodeQueryComponent("a b+c&d=é~_.-"), "a+b%2Bc%26d%3D%C3%A9~_.-");
    // A bot name that needs encoding keeps it in both forms of link.
    EXPECT_EQ(telegramBotLinks("", "", "a+b"),
              (std::vector<std::string>{"tg://resolve?domain=a%2Bb", "https://t.me/a%2Bb"}));
}

TEST(TelegramLinksTest, ProxyLinks) {
    const struct {
        const char* link;
        bool proxy;
    } cases[] = {
        {"tg://proxy?server=1.2.3.4&port=443&secret=ee00", true},
        {"TG://PROXY?server=a&port=1&secret=s", true},
        {"https://t.me/proxy?server=a&port=1&secret=s", true},
        {"https://T.ME/proxy?server=a&port=1&secret=s", true},
        {"tg://proxy?server=a&port=1", false},
        {"tg://proxy?server=a&port=1&secret=%20", false},
        {"https://t.me/proxy/x?server=a&port=1&secret=s", false},
        {"http://t.me/proxy?server=a&port=1&secret=s", false},
        {"https://example.com/proxy?server=a&port=1&secret=s", false},
        {"tg://socks?server=a&port=1&secret=s", false},
    };
    // The scheme and host may be in either case, but the web form must be https with the path
    // exactly /proxy. All three parameters must be there and not blank once decoded, so a secret
    // of %20 counts as missing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(isTelegramProxyLink(c.link), c.proxy);
    }
    // This check looks at the query alone, so a link on another host passes it although
    // isTelegramProxyLink() refuses that host.
    EXPECT_TRUE(hasTelegramProxyParameters("https://example.com/?server=a&port=1&secret=s"));
}

TEST(TelegramLinksTest, ProxyLinkFoundInAPage) {
    const struct {
        const char* name;
        std::string page;
        std::optional<std::string> link;
    } cases[] = {
        {"escaped ampersands in an attribute",
         R"(<a href="tg://proxy?server=p.example&amp;port=443&amp;secret=ee%2Bab">go</a>)",
         "tg://proxy?server=p.example&port=443&secret=ee%2Bab"},
        {"the web form, any case", "open HTTPS://T.ME/proxy?server=a&port=1&secret=s now",
         "HTTPS://T.ME/proxy?server=a&port=1&secret=s"},
        {"only the first candidate counts",
         "tg://proxy?server=a&port=1 and tg://proxy?server=b&port=2&secret=s", std::nullopt},
        {"no proxy", "<html>nothing here</html>", std::nullopt},
    };
    // A link ends at the closing quote or at white space, so " now" is not part of it. In the
    // third case the first link lacks a secret, and the search stops there although the second
    // link is complete.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = findTelegramProxyLink(c.page);
        // Must be an ASSERT: the comparison below reads both optionals, and one of them would be
        // empty on a mismatch.
        ASSERT_EQ(found.has_value(), c.link.has_value());
        // Compared as URLs, which puts the scheme and host in lower case, so the letter case in
        // which the link is returned is not pinned here.
        if (found) EXPECT_EQ(QUrl(QString::fromStdString(*found)), QUrl(QString::fromStdString(*c.link)));
    }
}

TEST(TelegramLinksTest, RedirectTargets) {
    // The base has a path and a query so that both kinds of replacement show: "next?step=2" takes
    // the place of "tgproxy" and of "x=1", while "/p" replaces the whole path.
    const QUrl current("https://go.zelvo.app/r/tgproxy?x=1");
    const struct {
        const char* name;
        int status;
        std::optional<std::string> location;
        std::optional<QUrl> target;
    } cases[] = {
        {"absolute", 302, " https://t.me/proxy?server=a&amp;port=1&amp;secret=s ",
         QUrl("https://t.me/proxy?server=a&port=1&secret=s")},
        {"relative path", 301, "next?step=2", QUrl("https://go.zelvo.app/r/next?step=2")},
        {"root-relative", 307, "/p", QUrl("https://go.zelvo.app/p")},
        {"scheme-relative", 308, "//t.me/x", QUrl("https://t.me/x")},
        {"not modified is no redirect", 304, "/elsewhere", std::nullopt},
        {"ok with a location", 200, "/elsewhere", std::nullopt},
        {"blank location", 302, "  ", std::nullopt},
        {"no location", 302, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The location is trimmed and its escaped ampersands are undone before it is resolved
        // against the current address. A Location header alone makes no redirect: the status
        // decides first, so 200 and 304 give none.
        EXPECT_EQ(redirectTarget(current, c.status, c.location), c.target);
    }
    // A malformed location is an error, unlike a blank or missing one, which only means that there
    // is no redirect.
    EXPECT_THROW(redirectTarget(current, 302, std::string("http://[::1")), FormatError);
}

}  // namespace
}  // namespace zelvo
