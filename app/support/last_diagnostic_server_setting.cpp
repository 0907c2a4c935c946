/*
 * Translates one preference between its stored text and a server summary, using the summary's own
 * JSON form. The decoder has two empty results that must stay apart: an engaged Summary() without
 * a server is a valid reading, while nullopt rejects the stored value.
 */
#include "app/support/last_diagnostic_server_setting.h"

namespace zelvo {
namespace {

using Summary = std::optional<DiagnosticServerSummary>;

StoredSetting<Summary> lastServerRow() {
    StoredSetting<Summary> row;
    row.key = "last_successful_diagnostic_server";
    row.form = StoredForm::text;
    row.decode = [](const StoredValue& stored) -> std::optional<Summary> {
        const std::string& text = std::get<std::string>(stored);
        if (text.empty()) return Summary();
        nlohmann::json decoded;
        try {
            decoded = nlohmann::json::parse(text);
        } catch (const nlohmann::json::parse_error&) {
            return std::nullopt;  // not JSON: a damaged record that would fail every later read too
        }
        if (!decoded.is_object()) return std::nullopt;
        // An object can still hold a field that does not convert, so the type error is turned into
        // a rejection here instead of reaching the reader.
        try {
            return Summary(DiagnosticServerSummary::fromStoredJson(decoded));
        } catch (const nlohmann::json::type_error&) {
            return std::nullopt;
        }
    };
    row.encode = [](const Summary& summary) -> std::optional<StoredValue> {
        if (!summary) return std::nullopt;
        return StoredValue(summary->toStoredJson().dump());
    };
    return row;
}

}  // namespace

const StoredSetting<Summary> kLastSuccessfulDiagnosticServer = lastServerRow();

}  // namespace zelvo
