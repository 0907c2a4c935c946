#include "app/support/diagnostic_server_summary.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace zelvo {
namespace {

// The text form of any JSON value; null counts as missing.
std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

std::optional<std::chrono::system_clock::time_point> parseIsoTime(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = QString::fromStdString(*text).trimmed();
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

std::string isoUtc(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
        .toStdString();
}

}  // namespace

std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string trimmed = QString::fromStdString(*text).trimmed().toStdString();
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<DiagnosticServerSummary> DiagnosticServerSummary::fromStoredJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = nonEmptyTrimmed(textOf(object, "id"));
    if (!id) return std::nullopt;
    DiagnosticServerSummary summary;
    summary.id = *id;
    summary.code = nonEmptyTrimmed(textOf(object, "code"));
    summary.region = nonEmptyTrimmed(textOf(object, "region"));
    summary.country = nonEmptyTrimmed(textOf(object, "country"));
    summary.displayLabel = nonEmptyTrimmed(textOf(object, "displayLabel"));
    summary.lastConnectedAt = parseIsoTime(textOf(object, "lastConnectedAt"));
    return summary;
}

nlohmann::ordered_json DiagnosticServerSummary::toStoredJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (auto text = nonEmptyTrimmed(value)) out[key] = *text;
    };
    put("id", id);
    put("code", code);
    put("region", region);
    put("country", country);
    put("displayLabel", displayLabel);
    if (lastConnectedAt) out["lastConnectedAt"] = isoUtc(*lastConnectedAt);
    return out;
}

}  // namespace zelvo
