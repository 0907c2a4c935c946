#include "app/support/debug_report_redactor.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "app/account/recovery/recovery_phrase.h"
#include "app/account/recovery/recovery_word_list.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr int kMaxRounds = 4;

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

// ---- hand-written matchers ------------------------------------------------------------------------
// The patterns below are written as scanners: as regular expressions each one tries every start in a
// long run and reads the run to its end again from there, which is quadratic in the length of the run
// (and one of them keeps a backtracking frame per word on the matcher's stack). Each scanner gives the
// same leftmost, greedy match as its expression (quoted above it), and reads every character a fixed
// number of times: when a start fails, every later start in the same run fails the same way, so the
// scan goes on after the run.

struct Span {
    qsizetype start = -1;
    qsizetype end = -1;
    bool found() const { return start >= 0; }
};

bool isBlank(char16_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}
bool isAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char16_t c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }
bool isWordChar(char16_t c) { return isAsciiAlnum(c) || c == '_'; }
char16_t asciiLower(char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c - 'A' + 'a') : c; }

// \b: a word character on exactly one side of `at`.
bool atWordBoundary(QStringView t, qsizetype at) {
    const bool before = at > 0 && isWordChar(t[at - 1].unicode());
    const bool after = at < t.size() && isWordChar(t[at].unicode());
    return before != after;
}

// `word` (lower-case ASCII) at `at`, in either case.
bool hasWordAt(QStringView t, qsizetype at, std::string_view word) {
    if (at < 0 || at + static_cast<qsizetype>(word.size()) > t.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (asciiLower(t[at + static_cast<qsizetype>(i)].unicode()) != static_cast<char16_t>(word[i])) return false;
    return true;
}

qsizetype findWord(QStringView t, qsizetype from, std::string_view word) {
    const char16_t first = static_cast<char16_t>(word[0]);
    for (qsizetype i = std::max<qsizetype>(from, 0); i + static_cast<qsizetype>(word.size()) <= t.size(); ++i)
        if (asciiLower(t[i].unicode()) == first && hasWordAt(t, i, word)) return i;
    return -1;
}

template <class Predicate>
qsizetype runEnd(QStringView t, qsizetype at, Predicate inRun) {
    while (at < t.size() && inRun(t[at].unicode())) ++at;
    return at;
}

// "-----BEGIN " or "-----END ", letters and spaces ending in "PRIVATE KEY", and "-----": the end, or -1.
qsizetype privateKeyLine(QStringView t, qsizetype at, std::string_view word) {
    if (!hasWordAt(t, at, "-----") || !hasWordAt(t, at + 5, word)) return -1;
    const qsizetype from = at + 5 + static_cast<qsizetype>(word.size());
    const qsizetype end = runEnd(t, from, [](char16_t c) { return isAsciiLetter(c) || c == ' '; });
    if (end - from < 11 || !hasWordAt(t, end - 11, "private key") || !hasWordAt(t, end, "-----")) return -1;
    return end + 5;
}

// -----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----   (any case)
Span findPrivateKey(QStringView t, qsizetype from) {
    for (qsizetype at = findWord(t, from, "-----begin "); at >= 0; at = findWord(t, at + 1, "-----begin ")) {
        const qsizetype headerEnd = privateKeyLine(t, at, "begin ");
        if (headerEnd < 0) continue;
        for (qsizetype f = findWord(t, headerEnd, "-----end "); f >= 0; f = findWord(t, f + 1, "-----end "))
            if (const qsizetype end = privateKeyLine(t, f, "end "); end >= 0) return {at, end};
        return {};  // no end line after this block's start: none after a later one either
    }
    return {};
}

// \b[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\b
Span findDottedToken(QStringView t, qsizetype from) {
    const auto inPart = [](char16_t c) { return isWordChar(c) || c == '-'; };
    const qsizetype n = t.size();
    qsizetype at = from;
    while (at < n) {
        if (!inPart(t[at].unicode())) {
            ++at;
            continue;
        }
        const qsizetype firstEnd = runEnd(t, at, inPart);
        // Every start in the run reads the same parts after it: the first one is the one to try.
        qsizetype start = -1;
        for (qsizetype p = at; p + 8 <= firstEnd; ++p)
            if (atWordBoundary(t, p)) {
                start = p;
                break;
            }
        if (start >= 0 && firstEnd < n && t[firstEnd] == u'.') {
            const qsizetype secondEnd = runEnd(t, firstEnd + 1, inPart);
            if (secondEnd - (firstEnd + 1) >= 8 && secondEnd < n && t[secondEnd] == u'.') {
                const qsizetype third = secondEnd + 1;
                for (qsizetype end = runEnd(t, third, inPart); end >= third + 8; --end)
                    if (atWordBoundary(t, end)) return {start, end};
            }
        }
        at = firstEnd;
    }
    return {};
}

// "\s*[:=]\s*["']?[^"'\s,;}]+" from `at`: the end, or -1.
qsizetype assignedValueEnd(QStringView t, qsizetype at) {
    at = runEnd(t, at, isBlank);
    if (at >= t.size() || (t[at] != u':' && t[at] != u'=')) return -1;
    at = runEnd(t, at + 1, isBlank);
    if (at < t.size() && (t[at] == u'"' || t[at] == u'\'')) ++at;
    const qsizetype end = runEnd(t, at, [](char16_t c) {
        return !isBlank(c) && c != '"' && c != '\'' && c != ',' && c != ';' && c != '}';
    });
    return end > at ? end : -1;
}

// \b(?:[A-Za-z0-9]+[_-])*(?:(?<=[_-])(?:token|secret)|pass(?:word|wd))\s*[:=]\s*["']?[^"'\s,;}]+   (any case)
// The joined parts end where no "_" or "-" follows a part; the key word can only stand there.
Span findJoinedSecret(QStringView t, qsizetype from) {
    const qsizetype n = t.size();
    const auto isJoin = [](QChar c) { return c == u'_' || c == u'-'; };
    qsizetype at = from;
    while (at < n) {
        if (!isAsciiAlnum(t[at].unicode()) || !atWordBoundary(t, at)) {
            ++at;
            continue;
        }
        qsizetype word = at;
        for (;;) {
            const qsizetype end = runEnd(t, word, isAsciiAlnum);
            if (end == word || end >= n || !isJoin(t[end])) break;
            word = end + 1;
        }
        qsizetype keyEnd = -1;
        if (word > 0 && isJoin(t[word - 1])) {
            if (hasWordAt(t, word, "token")) keyEnd = word + 5;
            else if (hasWordAt(t, word, "secret")) keyEnd = word + 6;
        }
        if (keyEnd < 0) {
            if (hasWordAt(t, word, "password")) keyEnd = word + 8;
            else if (hasWordAt(t, word, "passwd")) keyEnd = word + 6;
        }
        if (keyEnd >= 0)
            if (const qsizetype end = assignedValueEnd(t, keyEnd); end >= 0) return {at, end};
        at = std::max(word, at + 1);
    }
    return {};
}

// \b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b   (any case)
Span findEmail(QStringView t, qsizetype from) {
    const auto inLocal = [](char16_t c) {
        return isAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
    };
    const auto inDomain = [](char16_t c) { return isAsciiAlnum(c) || c == '.' || c == '-'; };
    const qsizetype n = t.size();
    qsizetype at = from;
    while (at < n) {
        if (!inLocal(t[at].unicode())) {
            ++at;
            continue;
        }
        const qsizetype localEnd = runEnd(t, at, inLocal);
        qsizetype start = -1;
        for (qsizetype p = at; p < localEnd; ++p)
            if (atWordBoundary(t, p)) {
                start = p;
                break;
            }
        if (start >= 0 && localEnd < n && t[localEnd] == u'@') {
            const qsizetype domain = localEnd + 1;
            const qsizetype domainEnd = runEnd(t, domain, inDomain);
            // The last dot (greedy) after at least one character that has two letters and a boundary after it.
            for (qsizetype dot = domainEnd - 1; dot > domain; --dot) {
                if (t[dot] != u'.') continue;
                const qsizetype end = runEnd(t, dot + 1, isAsciiLetter);
                if (end - (dot + 1) >= 2 && (end >= n || !isWordChar(t[end].unicode()))) return {start, end};
            }
        }
        at = localEnd;
    }
    return {};
}

// https?://[^\s?#][^\s?]*+\?[^\s]++   (any case; the same matches as https?://[^\s?#]+[^\s]*\?[^\s]+)
Span findLinkWithQuery(QStringView t, qsizetype from) {
    const qsizetype n = t.size();
    qsizetype at = from;
    while ((at = findWord(t, at, "http")) >= 0) {
        qsizetype rest = at + 4;
        if (rest < n && asciiLower(t[rest].unicode()) == 's' && hasWordAt(t, rest + 1, "://")) rest += 4;
        else if (hasWordAt(t, rest, "://")) rest += 3;
        else {
            ++at;
            continue;
        }
        if (rest >= n || isBlank(t[rest].unicode()) || t[rest] == u'?' || t[rest] == u'#') {
            ++at;
            continue;
        }
        const qsizetype question = runEnd(t, rest, [](char16_t c) { return !isBlank(c) && c != '?'; });
        if (question + 1 < n && t[question] == u'?' && !isBlank(t[question + 1].unicode()))
            return {at, runEnd(t, question + 1, [](char16_t c) { return !isBlank(c); })};
        // Every link that starts before `question` reads up to it and fails the same way.
        at = question;
    }
    return {};
}

// \b(?:[a-z]{2,}\s+){11,}[a-z]{2,}\b   (any case)
Span findWordRun(QStringView t, qsizetype from) {
    const qsizetype n = t.size();
    qsizetype at = from;
    while (at < n) {
        if (!isAsciiLetter(t[at].unicode()) || !atWordBoundary(t, at)) {
            ++at;
            continue;
        }
        qsizetype word = at;
        int followed = 0;           // words of two letters or more followed by blanks
        qsizetype lastFollowedEnd = -1;
        qsizetype finalEnd = -1;    // the end of a last word that ends at a boundary
        for (;;) {
            const qsizetype end = runEnd(t, word, isAsciiLetter);
            if (end - word >= 2 && end < n && isBlank(t[end].unicode())) {
                ++followed;
                lastFollowedEnd = end;
                const qsizetype next = runEnd(t, end, isBlank);
                word = next;
                if (next < n && isAsciiLetter(t[next].unicode())) continue;
                break;
            }
            if (end - word >= 2 && (end >= n || !isWordChar(t[end].unicode()))) finalEnd = end;
            break;
        }
        if (finalEnd >= 0 && followed >= 11) return {at, finalEnd};
        if (followed >= 12) return {at, lastFollowedEnd};
        // A later start in this run of words has fewer of them.
        at = std::max(word, at + 1);
    }
    return {};
}

// A backslash escape of a JSON text at `at` (\n, \", \\, \u00e9, ...): its length, or 0. The final test
// reads a report's JSON text, where a line break between two words is a backslash and an "n".
qsizetype jsonEscapeLength(QStringView t, qsizetype at) {
    if (t[at] != u'\\' || at + 1 >= t.size()) return 0;
    const char16_t next = t[at + 1].unicode();
    if (next == 'u') {
        if (at + 6 > t.size()) return 0;
        for (qsizetype i = at + 2; i < at + 6; ++i) {
            const char16_t c = asciiLower(t[i].unicode());
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
        }
        return 6;
    }
    return std::u16string_view(u"bfnrt\\\"/").find(next) != std::u16string_view::npos ? 2 : 0;
}

// The letters from `start` to `end` (lower-cased) are one of the recovery words.
bool isRecoveryListWord(QStringView t, qsizetype start, qsizetype end) {
    constexpr qsizetype kLongestWord = 8;
    if (end - start < 3 || end - start > kLongestWord) return false;
    char word[kLongestWord];
    for (qsizetype i = start; i < end; ++i) word[i - start] = static_cast<char>(asciiLower(t[i].unicode()));
    return isListedRecoveryWord(std::string_view(word, static_cast<std::size_t>(end - start)));
}

// Twelve or more recovery words in a row, whatever lies between them as long as it holds no letter:
// the phrase as the program copies it ("1. abandon  2. ability\n3. able ..."), comma-separated,
// hyphen-joined, or one word a line. Letters are a to z in either case, as the phrase's own normal
// form reads them; a word is a maximal run of them. Ordinary prose is kept by the list: a word that is
// not a recovery word (most are not) or a letter on its own ends the run.
Span findListWordRun(QStringView t, qsizetype from) {
    const qsizetype n = t.size();
    int words = 0;
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype at = from;
    while (at < n) {
        if (!isAsciiLetter(t[at].unicode())) {
            at += std::max<qsizetype>(jsonEscapeLength(t, at), 1);
            continue;
        }
        const qsizetype end = runEnd(t, at, isAsciiLetter);
        if (isRecoveryListWord(t, at, end)) {
            if (words++ == 0) first = at;
            last = end;
        } else {
            if (words >= static_cast<int>(kRecoveryPhraseWords)) return {first, last};
            words = 0;
        }
        at = end;
    }
    if (words >= static_cast<int>(kRecoveryPhraseWords)) return {first, last};
    return {};
}

// ---- the table -----------------------------------------------------------------------------------

using Finder = Span (*)(QStringView, qsizetype);

struct PatternSource {
    const char* pattern;  // "{S}" stands for the white-space class's members; nullptr: `finder`
    Finder finder;
    const char* marker;
    bool caseSensitive;
};

// In order; each pass reads what the one before left. The expressions left to PCRE2 start only at a
// fixed word and read a bounded or single run after it, so they take linear time. Where an expression
// must give blanks back, it gives them back at most once: the Telegram key's separator is either blanks
// and a colon or equals sign, or blanks holding a space (the first one found: after it the rest of the
// blanks is read whatever space was taken).
const std::array<PatternSource, 17> kPatternSources = {{
    {nullptr, findPrivateKey, "<redacted-private-key>", false},
    {R"(\b(?:vmess|vless|trojan|ss)://[^{S}]++)", nullptr, "<redacted-vpn-config>", false},
    {R"(\bBearer[{S}]++[A-Za-z0-9._~+/=-]++)", nullptr, "Bearer <redacted-token>", false},
    {nullptr, findDottedToken, "<redacted-token>", true},
    {R"(\b(?:access[_-]?token|refresh[_-]?token|id[_-]?token|auth[_-]?token|token|api[_-]?key|client[_-]?secret|secret|session[_-]?(?:id)?|cookie|authorization)[{S}]*+[:=][{S}]*+["']?[^"'{S},;}]++)",
     nullptr, "<redacted-secret>", false},
    // Assignments the pass above lets through: a key that ends in "_token" or "-token" (its word
    // boundary fails after the joining character: session_token, csrf_token) or "_secret", and
    // passwords (password, passwd, login_password).
    {nullptr, findJoinedSecret, "<redacted-secret>", false},
    {nullptr, findEmail, "<redacted-email>", false},
    {R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", nullptr, "<redacted-ip>", true},
    {R"((?:(?:[0-9a-f]{1,4}:){7}[0-9a-f]{1,4}|(?:[0-9a-f]{1,4}:){1,7}:[0-9a-f]{0,4}|::1))", nullptr, "<redacted-ip>", false},
    {nullptr, findLinkWithQuery, "<redacted-url-with-query>", false},
    {R"(\btg://[^{S}]++)", nullptr, "<redacted-telegram-id>", false},
    {R"(https?://(?:t\.me|telegram\.me)/[^{S}]++)", nullptr, "<redacted-telegram-id>", false},
    {R"(\b(?:telegram|tg)[_-]?(?:user[_-]?)?(?:id|chat(?:[_-]?id)?|username|handle)(?:[{S}]*+[:=]|(?>[{S}]*?[ ]))[{S}]*+["']?[@A-Za-z0-9_.-]++)",
     nullptr, "<redacted-telegram-id>", false},
    {R"(\b(?:(?:payment|invoice|provider)[_ -]?)?payload[{S}]*+[:=][{S}]*+["']?[^"'{S},;}]++)", nullptr,
     "<redacted-payment-payload>", false},
    {R"(\b(?:seed|mnemonic)[_ -]?(?:phrase)?[{S}]*+[:=][A-Za-z{S}]{20,}+)", nullptr, "<redacted-seed-phrase>", false},
    {nullptr, findWordRun, "<redacted-seed-phrase>", false},
    // A recovery phrase as it is copied and pasted: numbered, comma-separated, hyphen-joined.
    {nullptr, findListWordRun, "<redacted-seed-phrase>", false},
}};

struct Pattern {
    QRegularExpression expression;
    Finder finder = nullptr;
    QString marker;
};

// Compiled on first use, once per thread: the whole report is redacted on a pool thread.
const std::vector<Pattern>& patterns() {
    thread_local const std::vector<Pattern> compiled = [] {
        std::vector<Pattern> list;
        for (const auto& source : kPatternSources) {
            Pattern pattern;
            pattern.finder = source.finder;
            pattern.marker = QString::fromUtf8(source.marker);
            if (source.pattern) {
                QString text = QString::fromUtf8(source.pattern);
                text.replace(QStringLiteral("{S}"), QString::fromUtf8(kSpace));
                QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
                if (!source.caseSensitive) options |= QRegularExpression::CaseInsensitiveOption;
                pattern.expression = QRegularExpression(text, options);
                pattern.expression.optimize();
            }
            list.push_back(std::move(pattern));
        }
        return list;
    }();
    return compiled;
}

enum class Search { found, none, failed };

// The leftmost match at or after `from`. A matcher that gives up (PCRE2 out of its limits, which Qt
// would read as "no match") is a failure, never "nothing found".
Search find(const Pattern& pattern, const QString& text, qsizetype from, Span& span) {
    if (pattern.finder) {
        span = pattern.finder(text, from);
        return span.found() ? Search::found : Search::none;
    }
    // The text came from QString::fromUtf8 and the passes cut it only beside ASCII characters and
    // blanks, never inside a surrogate pair, so it is valid UTF-16: without this option PCRE2 checks
    // the text from `from` to its end on every call, which makes a pass over many matches quadratic.
    const QRegularExpressionMatch match = pattern.expression.match(
        text, from, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!match.isValid()) return Search::failed;
    if (!match.hasMatch()) return Search::none;
    span = {match.capturedStart(0), match.capturedEnd(0)};
    return span.end > span.start ? Search::found : Search::none;
}

// One pass: every match replaced by the marker. When the matcher fails, everything from where it
// was searching on is taken out: what it could not read is not sent.
void replaceAll(const Pattern& pattern, QString& text) {
    QString out;
    qsizetype copied = 0;
    for (;;) {
        Span span;
        const Search result = find(pattern, text, copied, span);
        if (result == Search::none) break;
        if (result == Search::failed) {
            text = out + QStringLiteral("<redacted>");
            return;
        }
        if (out.isNull()) out.reserve(text.size());  // one allocation for most passes, not one per doubling
        out += QStringView(text).sliced(copied, span.start - copied);
        out += pattern.marker;
        copied = span.end;
    }
    if (copied == 0) return;  // nothing replaced
    out += QStringView(text).sliced(copied);
    text = std::move(out);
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
    if (text.size() > kMaxTextBytes) return "<redacted>";
    const QString original = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A marker can give a later pass a boundary it did not have ("::1sessionId=x" becomes
    // "<redacted-ip>sessionId=x"): the passes run again until they change nothing, so that redacting
    // the result again changes nothing either. A text that does not settle is taken out whole.
    QString value = original;
    for (int round = 0; round < kMaxRounds; ++round) {
        const QString before = value;
        for (const auto& pattern : patterns()) replaceAll(pattern, value);
        if (value == before) return value.toStdString();
    }
    return "<redacted>";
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
        Span span;
        if (find(pattern, value, 0, span) != Search::none) return true;  // a failed search counts as a match
    }
    return false;
}

}  // namespace zelvo
