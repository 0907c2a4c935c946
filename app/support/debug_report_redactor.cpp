#include "app/support/debug_report_redactor.h"

#include <QRegularExpression>
#include <QString>

#include <array>
#include <vector>

#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr std::array<std::string_view, 25> kSensitiveKeyWords = {
    "token",         "secret",         "session",         "cookie",          "api_key",
    "apikey",        "authorization",  "password",        "privatekey",      "private_key",
    "seed",          "mnemonic",       "rawconfig",       "raw_config",      "configjson",
    "vpnconfig",     "paymentpayload", "payment_payload", "telegramid",      "telegram_id",
    "telegram_user_id", "telegram_chat_id", "email",      "contact",         "phone",
};

// White space as ECMAScript reads \s: the ASCII blanks and the Unicode space separators, line and
// paragraph separators and the byte-order mark. Written out because PCRE2 without Unicode properties
// knows only the ASCII ones.
constexpr const char* kSpace = R"(\t\n\x{0b}\f\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff})";

struct PatternSource {
    const char* pattern;  // "{S}" stands for the white-space class's members
    const char* marker;
    bool caseSensitive;
};

// In order; each pass reads what the one before left.
constexpr std::array<PatternSource, 16> kPatternSources = {{
    {R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----)", "<redacted-private-key>", false},
    {R"(\b(?:vmess|vless|trojan|ss)://[^{S}]+)", "<redacted-vpn-config>", false},
    {R"(\bBearer[{S}]+[A-Za-z0-9._~+/=-]+)", "Bearer <redacted-token>", false},
    {R"(\b[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\b)", "<redacted-token>", true},
    {R"(\b(?:access[_-]?token|refresh[_-]?token|id[_-]?token|auth[_-]?token|token|api[_-]?key|client[_-]?secret|secret|session[_-]?(?:id)?|cookie|authorization)[{S}]*[:=][{S}]*["']?[^"'{S},;}]+)",
     "<redacted-secret>", false},
    // Assignments the pass above lets through: a key that ends in "_token" or "-token" (its word
    // boundary fails after the joining character: session_token, csrf_token) or "_secret", and
    // passwords (password, passwd, login_password).
    {R"(\b(?:[A-Za-z0-9]+[_-])*(?:(?<=[_-])(?:token|secret)|pass(?:word|wd))[{S}]*[:=][{S}]*["']?[^"'{S},;}]+)",
     "<redacted-secret>", false},
    {R"(\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)", "<redacted-email>", false},
    {R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", "<redacted-ip>", true},
    {R"((?:(?:[0-9a-f]{1,4}:){7}[0-9a-f]{1,4}|(?:[0-9a-f]{1,4}:){1,7}:[0-9a-f]{0,4}|::1))", "<redacted-ip>", false},
    // A link with a query: the scheme, a first character that is neither "?" nor "#", anything up to a
    // "?" and at least one character after it, to the end of the run of non-blanks. The same matches
    // as "https?://[^\s?#]+[^\s]*\?[^\s]+", written so that the matcher never backtracks over a long
    // run without a "?" (compact JSON has few blanks).
    {R"(https?://[^{S}?#][^{S}?]*+\?[^{S}]++)", "<redacted-url-with-query>", false},
    {R"(\btg://[^{S}]+)", "<redacted-telegram-id>", false},
    {R"(https?://(?:t\.me|telegram\.me)/[^{S}]+)", "<redacted-telegram-id>", false},
    {R"(\b(?:telegram|tg)[_-]?(?:user[_-]?)?(?:id|chat(?:[_-]?id)?|username|handle)[{S}]*[:= ][{S}]*["']?[@A-Za-z0-9_.-]+)",
     "<redacted-telegram-id>", false},
    {R"(\b(?:(?:payment|invoice|provider)[_ -]?)?payload[{S}]*[:=][{S}]*["']?[^"'{S},;}]+)", "<redacted-payment-payload>",
     false},
    {R"(\b(?:seed|mnemonic)[_ -]?(?:phrase)?[{S}]*[:=][{S}]*[A-Za-z{S}]{20,})", "<redacted-seed-phrase>", false},
    {R"(\b(?:[a-z]{2,}[{S}]+){11,}[a-z]{2,}\b)", "<redacted-seed-phrase>", false},
}};

struct Pattern {
    QRegularExpression expression;
    QString marker;
};

// Compiled once, on first use.
const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> compiled = [] {
        std::vector<Pattern> list;
        for (const auto& source : kPatternSources) {
            QString text = QString::fromUtf8(source.pattern);
            text.replace(QStringLiteral("{S}"), QString::fromUtf8(kSpace));
            QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
            if (!source.caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
            QRegularExpression expression(text, options);
            expression.optimize();
            list.push_back({std::move(expression), QString::fromUtf8(source.marker)});
        }
        return list;
    }();
    return compiled;
}

}  // namespace

bool DebugReportRedactor::isSensitiveKey(std::string_view key) {
    const std::string lowered = toLowerAscii(key);
    for (const auto word : kSensitiveKeyWords) {
        if (lowered.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string DebugReportRedactor::redactText(std::string_view text) {
    QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const auto& pattern : patterns()) value.replace(pattern.expression, pattern.marker);
    return value.toStdString();
}

nlohmann::ordered_json DebugReportRedactor::redactValue(const nlohmann::ordered_json& value, std::string_view key) {
    if (isSensitiveKey(key)) return "<redacted>";
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
        return redactText(value.get_ref<const std::string&>());
    case nlohmann::ordered_json::value_t::array: {
        auto list = nlohmann::ordered_json::array();
        for (const auto& element : value) list.push_back(redactValue(element, key));
        return list;
    }
    case nlohmann::ordered_json::value_t::object: {
        auto map = nlohmann::ordered_json::object();
        for (const auto& [name, member] : value.items()) map[name] = redactValue(member, name);
        return map;
    }
    case nlohmann::ordered_json::value_t::binary:
        return redactText(nlohmann::ordered_json(value).dump());
    default:
        return value;  // numbers, booleans, null
    }
}

nlohmann::ordered_json DebugReportRedactor::redactReport(const nlohmann::ordered_json& report) {
    return redactValue(report, {});
}

bool DebugReportRedactor::containsSensitiveData(std::string_view text) {
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const auto& pattern : patterns()) {
        if (pattern.expression.match(value).hasMatch()) return true;
    }
    return false;
}

}  // namespace zelvo
