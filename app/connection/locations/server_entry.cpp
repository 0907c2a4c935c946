/*
 * Reads loosely typed server maps into ServerEntry values and chooses among them. fromMap takes
 * texts through textAt, flags through looseBool and the endpoint through addressIn and portIn,
 * which look first in "config" and then in its proxy outbound. listedServerEntries runs fromMap
 * over a whole list and drops the entries without a usable id; defaultServerEntry then works on
 * finished entries.
 */
#include "app/connection/locations/server_entry.h"

#include <charconv>

#include "engine/core/text.h"

namespace zelvo {
namespace {

// The text form of a value: a text as it is, a number or bool as written in JSON; none when the key
// is missing or null.
std::optional<std::string> textOf(const ServerMap& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    // A number 7 becomes "7", so an id may arrive as a number or as text.
    return value.dump();
}

std::optional<std::string> textAt(const ServerMap& map, const char* key) {
    if (!map.is_object()) return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return textOf(*it);
}

// std::from_chars accepts neither leading blanks nor a plus sign, hence the preparation. " +42 "
// gives 42; "42ms" stops before the end and gives none, as does a number too large for 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// A port: an integer above 0, else a text reading as one.
std::optional<int> portOf(const ServerMap& value) {
    std::optional<std::int64_t> number;
    if (value.is_number_integer()) number = value.get<std::int64_t>();
    else if (value.is_string()) number = wholeNumber(value.get<std::string>());
    // The upper bound also makes the cast to int lossless; 70000 gives none.
    if (!number || *number <= 0 || *number > 65535) return std::nullopt;
    return static_cast<int>(*number);
}

// The first vnext entry of the first qualifying "proxy" outbound that has the wanted value.
template <class Pick>
auto fromProxyVnext(const ServerMap& config, Pick pick) -> decltype(pick(config)) {
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array()) return std::nullopt;
    for (const auto& outbound : *outbounds) {
        // The null default makes an outbound without a tag compare unequal to "proxy", so it is
        // skipped like one with another tag.
        if (!outbound.is_object() || outbound.value("tag", ServerMap()) != "proxy") continue;
        const auto settings = outbound.find("settings");
        if (settings == outbound.end() || !settings->is_object()) continue;
        const auto vnext = settings->find("vnext");
        if (vnext == settings->end() || !vnext->is_array() || vnext->empty()) continue;
        const auto& first = vnext->front();
        if (!first.is_object()) continue;
        // A first entry without the value does not end the search; the next proxy outbound is
        // tried.
        if (auto value = pick(first)) return value;
    }
    return std::nullopt;
}

// A blank address counts as missing, so that fromMap goes on to look in the proxy outbound.
std::optional<std::string> addressIn(const ServerMap& holder) {
    const auto it = holder.find("address");
    if (it == holder.end() || !it->is_string()) return std::nullopt;
    std::string address = trimmed(it->get<std::string>());
    if (address.empty()) return std::nullopt;
    return address;
}

std::optional<int> portIn(const ServerMap& holder) {
    const auto it = holder.find("port");
    if (it == holder.end()) return std::nullopt;
    return portOf(*it);
}

}  // namespace

bool looseBool(const ServerMap& map, const char* key, bool fallback) {
    if (!map.is_object()) return fallback;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    // Numbers are compared in their text form: 1 reads as true and 0 as false, while 2 takes the
    // fallback.
    const std::string text = toLowerAscii(trim(textOf(*it).value_or("")));
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    return fallback;
}

ServerEntry ServerEntry::fromMap(const ServerMap& map) {
    ServerEntry entry;
    // A missing id and one such as "12.5" both leave 0, which listedServerEntries later drops.
    if (auto id = textAt(map, "id")) entry.id = wholeNumber(*id).value_or(0);
    // The defaults here apply to a missing or null value only; an empty text in the map stays
    // empty.
    entry.name = textAt(map, "name").value_or("Unknown");
    entry.flag = textAt(map, "flag").value_or("🌍");
    entry.code = textAt(map, "code").value_or("UN");
    entry.city = textAt(map, "city").value_or("");
    entry.mode = trimmedUpper(textAt(map, "mode").value_or("STANDARD"));
    entry.billable = looseBool(map, "billable", false);
    entry.connectable = looseBool(map, "connectable", true);
    entry.quotaLimitExceeded = looseBool(map, "quota_limit_exceeded", false);
    entry.displayLabel = textAt(map, "display_label").value_or("");
    entry.routeId = textAt(map, "route_id").value_or("");
    if (map.is_object()) {
        if (const auto tags = map.find("reliability_tags"); tags != map.end() && tags->is_array()) {
            for (const auto& tag : *tags) {
                std::string text = trimmed(textOf(tag).value_or(""));
                // Null and blank tags are left out; order and duplicates stay as given.
                if (!text.empty()) entry.reliabilityTags.push_back(std::move(text));
            }
        }
        if (const auto config = map.find("config"); config != map.end() && config->is_object()) {
            entry.address = addressIn(*config);
            // Address and port are searched independently, so one may come from the config itself
            // and the other from the outbound.
            if (!entry.address) entry.address = fromProxyVnext(*config, addressIn);
            entry.port = portIn(*config);
            if (!entry.port) entry.port = fromProxyVnext(*config, portIn);
        }
    }
    return entry;
}

// The entry itself stays unchanged. Passing none replaces an earlier measurement too, and
// latencyChecked then tells "unreachable" from "never measured".
ServerEntry ServerEntry::withLatency(std::optional<int> latency) const {
    ServerEntry copy = *this;
    copy.latencyMs = latency;
    copy.latencyChecked = true;
    return copy;
}

// With a first entry over quota and a second one usable, the second is returned. When none is
// usable the first comes back all the same, so callers can't take the result as connectable.
std::optional<ServerEntry> defaultServerEntry(const std::vector<ServerEntry>& entries) {
    for (const auto& entry : entries)
        if (entry.connectable && !entry.quotaLimitExceeded) return entry;
    if (entries.empty()) return std::nullopt;
    return entries.front();
}

std::vector<ServerEntry> listedServerEntries(const std::vector<ServerMap>& maps) {
    std::vector<ServerEntry> entries;
    for (const auto& map : maps) {
        ServerEntry entry = ServerEntry::fromMap(map);
        // Negative ids go as well as 0. Equal ids are not merged: two maps with the same id give
        // two entries.
        if (entry.id > 0) entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace zelvo
