// The report's redaction: the replacement table in its order (with the cases where one pass changes
// what a later one sees), blanking by member name, idempotence, and report-sized input.
#include <gtest/gtest.h>

#include <chrono>

#include "app/account/recovery/recovery_phrase.h"
#include "app/support/debug_report_redactor.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

using Json = nlohmann::ordered_json;

TEST(DebugReportRedactorTest, RedactTextTable) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // A bearer credential is replaced first; then the assignment takes the word after the colon.
        {"Authorization: Bearer abc.DEF-123_x", "<redacted-secret> <redacted-token>"},
        {"sent Bearer   eyJ0eXAi+/= ok", "sent Bearer <redacted-token> ok"},
        // An address keeps its port; an IP link with a query is one marker.
        {"peer 203.0.113.7:443 closed", "peer <redacted-ip>:443 closed"},
        {"GET http://203.0.113.7/path?id=5&x=1 failed", "GET <redacted-url-with-query> failed"},
        {"see https://example.org/a/b without query", "see https://example.org/a/b without query"},
        {"open https://example.org/?", "open https://example.org/?"},
        // Recovery phrases: an assignment, twelve bare words, or twelve recovery words whatever lies
        // between them; for other words punctuation breaks the run, and a one-letter word breaks both.
        {"seed phrase: abandon ability able about above absent", "<redacted-seed-phrase>"},
        {"mnemonic=legal winner thank year wave sausage", "<redacted-seed-phrase>"},
        {"words abandon ability able about above absent absorb abstract absurd abuse access accident",
         "<redacted-seed-phrase>"},
        {"abandon ability able about above absent, absorb abstract absurd abuse access accident",
         "<redacted-seed-phrase>"},
        {"legal winner thank year wave sausage, worth useful legal winner thank yellow",
         "legal winner thank year wave sausage, worth useful legal winner thank yellow"},
        {"abandon ability able about above a absent absorb abstract absurd abuse access",
         "abandon ability able about above a absent absorb abstract absurd abuse access"},
        // Credentials in free text, the keys that end in _token and passwords included.
        {"token=abc123; next", "<redacted-secret>; next"},
        {"refresh_token: 'r-1'", "<redacted-secret>'"},
        {"session_token: s3cr3t-value", "<redacted-secret>"},
        {"x csrf_token=abc,y", "x <redacted-secret>,y"},
        {"login_password=hunter2 and passwd: zelvo-demo", "<redacted-secret> and <redacted-secret>"},
        {"client_secret = shh}", "<redacted-secret>}"},
        {"a.b.c-token is not an assignment", "a.b.c-token is not an assignment"},
        // Tokens, links, addresses and identifiers.
        {"jwt eyJhbGciOi.eyJzdWIiOiIx.SflKxwRJSMeKK", "jwt <redacted-token>"},
        {"mail User.Name+tag@Example.co.uk now", "mail <redacted-email> now"},
        {"vless://0b7b@host.example:443?security=reality#de next", "<redacted-vpn-config> next"},
        {"ss://YWVzOnB3@1.2.3.4:8388", "<redacted-vpn-config>"},
        {"dns fe80::1 and 2001:db8:0:0:0:0:2:1", "dns <redacted-ip> and <redacted-ip>"},
        {"Cafe::Bead", "<redacted-ip>"},
        {"tg://resolve?domain=zelvo", "<redacted-telegram-id>"},
        {"bot https://t.me/zelvo_bot?start=x", "bot <redacted-url-with-query>"},
        {"bot https://telegram.me/zelvo_bot", "bot <redacted-telegram-id>"},
        {"telegram_user_id: 123456", "<redacted-telegram-id>"},
        {"tg_handle @someone", "<redacted-telegram-id>"},
        {R"(payment_payload="abc-1")", R"(<redacted-payment-payload>")"},
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIB\nxyz\n-----END RSA PRIVATE KEY----- tail", "<redacted-private-key> tail"},
        // Texts of the report itself pass unchanged.
        {"Read-only diagnostics cannot force country, domain, IP, or app-specific traffic without mutating "
         "routing state.",
         "Read-only diagnostics cannot force country, domain, IP, or app-specific traffic without mutating "
         "routing state."},
        {"Xray runtime logs are not stored by default; this report contains app state only.",
         "Xray runtime logs are not stored by default; this report contains app state only."},
        {"2025-03-01T09:15:42.123456Z", "2025-03-01T09:15:42.123456Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string once = DebugReportRedactor::redactText(c.input);
        EXPECT_EQ(once, c.expected);
        // Idempotent, and what is left passes the final test unless the input had nothing to hide.
        EXPECT_EQ(DebugReportRedactor::redactText(once), once);
        EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(once)) << once;
        EXPECT_EQ(DebugReportRedactor::containsSensitiveData(c.input), std::string(c.input) != c.expected);
    }
}

TEST(DebugReportRedactorTest, WhiteSpaceIsReadAsInEcmaScript) {
    // A no-break space separates words and ends an unquoted value like a plain one.
    EXPECT_EQ(DebugReportRedactor::redactText("token=abc\u00a0tail"), "<redacted-secret>\u00a0tail");
    // \b and \d stay ASCII: Arabic-Indic digits are not an address.
    EXPECT_EQ(DebugReportRedactor::redactText("\u0661.\u0662.\u0663.\u0664"), "\u0661.\u0662.\u0663.\u0664");
    // Letter case: the key word of pass 5 in capitals is found; the address pass is case-sensitive anyway.
    EXPECT_EQ(DebugReportRedactor::redactText("SECRET: x"), "<redacted-secret>");
}

TEST(DebugReportRedactorTest, SensitiveKeysAreBlankedWhateverTheValue) {
    for (const char* key : {"userEmail", "sessionId", "contactPhone", "X-API_KEY", "rawConfig", "telegram_chat_id",
                            "seedWords", "PaymentPayload"})
        EXPECT_TRUE(DebugReportRedactor::isSensitiveKey(key)) << key;
    for (const char* key : {"identityPresent", "subscriptionIdPresent", "networkError", "displayLabelPresent", ""})
        EXPECT_FALSE(DebugReportRedactor::isSensitiveKey(key)) << key;

    const Json input = Json::parse(R"({
        "zeta": "peer 10.0.0.1", "contactPhone": null, "userEmail": {"a": 1}, "sessionIds": [1, 2],
        "phoneCount": 3, "alpha": ["x@y.zz", 7, true, null], "nested": {"token": "t", "keep": 1.5}
    })");
    const Json out = DebugReportRedactor::redactReport(input);
    EXPECT_EQ(out.dump(), R"({"zeta":"peer <redacted-ip>","contactPhone":"<redacted>","userEmail":"<redacted>",)"
                          R"("sessionIds":"<redacted>","phoneCount":"<redacted>","alpha":["<redacted-email>",7,true,null],)"
                          R"("nested":{"token":"<redacted>","keep":1.5}})");
    // A list under a sensitive key is blanked as a whole; its elements under an ordinary key are
    // redacted one by one.
    EXPECT_EQ(DebugReportRedactor::redactValue(Json::array({"a@b.cc"}), "email"), Json("<redacted>"));
    EXPECT_EQ(DebugReportRedactor::redactReport(out), out);
}

TEST(DebugReportRedactorTest, ReportSizedTextNeitherCrashesNorLetsASecretThrough) {
    // More than a megabyte in one document, with long runs without blanks (compact JSON has few), a
    // long link without a query and secrets spread through it.
    Json report = Json::object();
    auto entries = Json::array();
    for (int i = 0; i < 6000; ++i) {
        entries.push_back("entry " + std::to_string(i) + " https://example.org/" + std::string(120, 'p') +
                          " login_password=hunter" + std::to_string(i) + " vless://id" + std::to_string(i) +
                          "@h:1 user" + std::to_string(i) + "@mail.example");
    }
    report["entries"] = std::move(entries);
    report["blob"] = "https://example.org/" + std::string(400000, 'x');
    report["words"] = [] {
        std::string text;
        for (int i = 0; i < 30000; ++i) text += "word ";
        return text;
    }();
    const std::string before = report.dump();
    ASSERT_GT(before.size(), 1024u * 1024u);
    EXPECT_TRUE(DebugReportRedactor::containsSensitiveData(before));

    const auto started = std::chrono::steady_clock::now();
    const std::string after = DebugReportRedactor::redactReport(report).dump();
    EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(after));
    EXPECT_EQ(after.find("hunter"), std::string::npos);
    EXPECT_EQ(after.find("vless"), std::string::npos);
    EXPECT_EQ(after.find("@mail.example"), std::string::npos);
    EXPECT_NE(after.find(std::string(1000, 'x')), std::string::npos);  // a long link without a query stays
    // A loose bound: quadratic matching over the long runs would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

TEST(DebugReportRedactorTest, RedactingTwiceIsRedactingOnce) {
    // A marker gives the next pass a word boundary it did not have: the passes run until nothing changes.
    for (const char* input : {R"({":na d ::1sessionId:d: {"us)", "fe80::1token=abc", "1.2.3.4secret: x",
                              "a@b.cc_password=x"}) {
        SCOPED_TRACE(input);
        const std::string once = DebugReportRedactor::redactText(input);
        EXPECT_EQ(DebugReportRedactor::redactText(once), once);
        EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(once)) << once;
    }
    EXPECT_EQ(DebugReportRedactor::redactText(R"({":na d ::1sessionId:d: {"us)"), R"({":na d <redacted-ip><redacted-secret> {"us)");
    // A text too long to be worth reading is taken out whole.
    EXPECT_EQ(DebugReportRedactor::redactText(std::string(DebugReportRedactor::kMaxTextBytes + 1, 'a')), "<redacted>");
}

TEST(DebugReportRedactorTest, LongRunsOfOrdinaryTextNeitherHangNorLetASecretThrough) {
    const std::string phrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    const struct {
        std::string input;
        std::string secret;  // empty: nothing to find, the text stays as it is
    } cases[] = {
        // Runs that each start in them reads to their end (a megabyte each).
        {repeated("a-", 1 << 20) + "a.", ""},
        {repeated("x-", 1 << 20) + "password", ""},
        {repeated("x-", 1 << 20) + "password=hunter2", "hunter2"},
        {repeated("a.", 1 << 20) + "@", ""},
        {repeated("http://", 1 << 20) + " ok", ""},
        {repeated("-----BEGIN RSA PRIVATE KEY-----", 1 << 20), ""},
        {repeated("ab ", 1 << 20) + "1", ""},
        {repeated("word ", 1 << 20), ""},
        // A recovery phrase after many thousand words is still found (the matcher's stack once ran out
        // there, and the rest of the text went out as it was).
        {repeated("word ", 15000 * 5) + "x1, " + phrase, "sausage"},
        {repeated("word ", 15000 * 5) + "x1, token=" + "tok-123", "tok-123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        const std::string redacted = DebugReportRedactor::redactText(c.input);
        if (c.secret.empty() && c.input.rfind("word ", 0) != 0 && c.input.rfind("ab ", 0) != 0) {
            EXPECT_EQ(redacted, c.input);
            continue;
        }
        EXPECT_TRUE(DebugReportRedactor::containsSensitiveData(c.input));
        EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(redacted));
        if (!c.secret.empty()) EXPECT_EQ(redacted.find(c.secret), std::string::npos);
    }
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

// A recovery phrase in the forms people paste it: as the program copies it (numbered, two to a line),
// comma-separated, hyphen-joined, one word a line. Each is found by the final test, in the text and in
// a report's JSON text (where a line break is a backslash and an "n"), and leaves none of its words.
TEST(DebugReportRedactorTest, ARecoveryPhraseIsFoundWhateverSeparatesItsWords) {
    const std::vector<std::string> phrases = {
        "abandon ability able about above absent absorb abstract absurd abuse access accident",
        // Repeated words, and the list's last word.
        "lend legal lend focus lend grace kiwi label jungle hybrid dial lend",
    };
    for (const auto& phrase : phrases) {
        const std::vector<std::string_view> words = split(phrase, ' ');
        const auto joined = [&](std::string_view separator) { return join(words, separator); };
        const std::string numbered = formatRecoveryPhraseNumbered(phrase);
        const struct {
            std::string input;
            std::string expected;
        } cases[] = {
            {numbered, "1. <redacted-seed-phrase>"},
            {"My phrase:\n" + numbered + "\nthanks", "My phrase:\n1. <redacted-seed-phrase>\nthanks"},
            {joined(", "), "<redacted-seed-phrase>"},
            {joined("-"), "<redacted-seed-phrase>"},
            {"\"" + joined("\r\n") + ".\"", "\"<redacted-seed-phrase>.\""},
            {joined(";") + ", then a longer sentence", "<redacted-seed-phrase>, then a longer sentence"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.input);
            EXPECT_TRUE(DebugReportRedactor::containsSensitiveData(c.input));
            const std::string redacted = DebugReportRedactor::redactText(c.input);
            EXPECT_EQ(redacted, c.expected);
            EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(redacted));

            const Json report = {{"bug", {{"notes", c.input}}}};
            EXPECT_TRUE(DebugReportRedactor::containsSensitiveData(report.dump()));
            EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(DebugReportRedactor::redactReport(report).dump()));
        }
    }
}

// Prose keeps its words: the run needs twelve recovery words in a row, and a word that is not one (most
// are not: "the", "and", "for"), a single letter or letters joined to a word end it.
TEST(DebugReportRedactorTest, ProseAndShortRunsOfRecoveryWordsAreLeftAlone) {
    const std::string eleven = formatRecoveryPhraseNumbered("abandon ability able about above absent absorb abstract absurd abuse access");
    for (const std::string& text : {
             eleven,
             // Twelve a-z words of which one is beyond the list.
             std::string("abandon, ability, able, about, above, absent, absorb, abstract, absurd, abuse, access, zoo"),
             std::string("abandon-ability-able-about-above-absent-a-absorb-abstract-absurd-abuse-access"),
             std::string("abandon1ability2able3about4above5absent6absorbed7abstract8absurd9abuse10access11accident"),
             std::string("Above all, the actual address was able to absorb any amount; again, access was allowed."),
             std::string("The app can't connect: check the airport Wi-Fi, allow access, and try again."),
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DebugReportRedactor::redactText(text), text);
        EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(text));
        EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(Json(text).dump()));
    }
}

// The shapes that once made a pass read the rest of the text again at every match or every blank, at
// the largest text that is read at all: each is redacted as a short one would be. (Quadratic work here
// ran for many minutes to hours.)
TEST(DebugReportRedactorTest, TextsOfTheLargestSizeAreRedactedInFull) {
    const std::size_t size = DebugReportRedactor::kMaxTextBytes;
    const auto filled = [&](std::string head, const std::string& piece, const std::string& tail) {
        while (head.size() + piece.size() + tail.size() <= size) head += piece;
        return head + tail;
    };
    const std::string numbered =
        formatRecoveryPhraseNumbered("abandon ability able about above absent absorb abstract absurd abuse access accident") + "\n";
    const struct {
        std::string input;
        std::vector<std::string> secrets;  // pieces that must be gone; none: the text has nothing to hide
    } cases[] = {
        // A Telegram key, blanks and no value: nothing to take.
        {filled("log: tg_id", " ", ";"), {}},
        {filled("", "Bearer ", ""), {"Bearer Bearer"}},
        {filled("", "1.", ""), {"1.1.1.1"}},
        {filled("", "2026-12-18 13:00:01 sign-in alice.smith@example.com from 203.0.113.7 token=ab12cd34ef56 ok\n", ""),
         {"alice", "203.0", "ab12cd34ef56"}},
        {filled("", numbered, ""), {"abandon", "accident"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        ASSERT_LE(c.input.size(), size);
        EXPECT_EQ(DebugReportRedactor::containsSensitiveData(c.input), !c.secrets.empty());
        const std::string redacted = DebugReportRedactor::redactText(c.input);
        if (c.secrets.empty()) {
            EXPECT_EQ(redacted, c.input);
            continue;
        }
        EXPECT_NE(redacted, "<redacted>") << "taken out whole instead of read";
        for (const auto& secret : c.secrets) EXPECT_EQ(redacted.find(secret), std::string::npos) << secret;
        EXPECT_FALSE(DebugReportRedactor::containsSensitiveData(redacted));
    }
}

}  // namespace
}  // namespace zelvo
