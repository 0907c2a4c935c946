// Takes out of a debug report everything that could identify the user, the account, a payment or a
// connection before the report leaves the machine, and gives the last test that refuses a report which
// still looks sensitive.
//
// A member whose name contains a sensitive key word is blanked whole ("<redacted>"); every other text,
// at any depth, goes through an ordered table of text patterns, each pass replacing every match with
// its marker and the next pass reading the result. The passes are repeated until they change nothing
// (a marker can give a later pass a word boundary), so redacting twice changes nothing. A recovery
// phrase is taken out as the program copies it too: twelve or more recovery words in a row with
// anything but letters between them (numbers, punctuation, line breaks, blanks).
//
// Every pass takes time linear in the text. A text over kMaxTextBytes, one that does not settle, and
// the rest of a text a matcher gave up on become "<redacted>"; a matcher that gives up makes
// containsSensitiveData true. Safe to call from any thread.
//
//   redactText("Authorization: Bearer abc.def")  -> "<redacted-secret> <redacted-token>"
//   redactText("peer 203.0.113.7:443")           -> "peer <redacted-ip>:443"
//   redactValue({"userEmail": null}) ["userEmail"] -> "<redacted>"
//   redactText("1. abandon  2. ability\n3. able ... 12. accident") -> "1. <redacted-seed-phrase>"
//
// The patterns keep ECMAScript's meaning (ASCII \b, \d and \w; \s with the Unicode blanks); those
// that would backtrack over long runs are hand-written scanners, the others run on PCRE2.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvo {

class DebugReportRedactor {
public:
    // The refusal code when a report still looks sensitive.
    static constexpr const char* kSensitiveDataCode = "diagnostics.payload_sensitive_data";
    // A single text longer than this is not read at all: it is replaced whole.
    static constexpr std::size_t kMaxTextBytes = 4 * 1024 * 1024;

    // True when the lower-cased key contains one of the sensitive key words ("token", "email",
    // "contact", "phone", ...), so userEmail, sessionId and contactPhone are all sensitive.
    static bool isSensitiveKey(std::string_view key);

    // The text after every replacement pass, in order.
    static std::string redactText(std::string_view text);

    // A redacted copy: "<redacted>" for anything under a sensitive key; texts through redactText;
    // numbers, booleans and null unchanged; lists element by element under the container's key; maps
    // in the same entry order, each value under its own key.
    static nlohmann::ordered_json redactValue(const nlohmann::ordered_json& value, std::string_view key = {});

    // redactValue over the whole document with an empty key.
    static nlohmann::ordered_json redactReport(const nlohmann::ordered_json& report);

    // True when any pattern matches anywhere in the text. Run over the compact JSON text of a report,
    // member names, quotes and escapes included.
    static bool containsSensitiveData(std::string_view text);
};

}  // namespace zelvo
