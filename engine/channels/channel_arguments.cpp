/*
 * Checks and reads channel arguments by key. The typed readers go through value(), so a missing
 * map, a missing key and a wrong type all look alike to the caller.
 */
#include "engine/channels/channel_arguments.h"

namespace zelvo {

const EncodableMap* asTextKeyedMap(const EncodableValue* value) {
    const EncodableMap* map = value ? value->asMap() : nullptr;
    if (!map) return nullptr;
    for (const auto& [key, _] : *map)
        if (!key.asString()) return nullptr;
    // An empty map skips the loop and is returned as a map, not as nullptr.
    return map;
}

const EncodableList* asTextList(const EncodableValue* value) {
    const EncodableList* list = value ? value->asList() : nullptr;
    if (!list) return nullptr;
    for (const auto& item : *list)
        if (!item.asString()) return nullptr;
    return list;
}

ChannelArguments ChannelArguments::textKeyed(const EncodableMap* map) {
    // With keys "a" and 2, the second key yields a reader whose present() is false, as a null map
    // does.
    if (map)
        for (const auto& [key, _] : *map)
            if (!key.asString()) return ChannelArguments(static_cast<const EncodableMap*>(nullptr));
    return ChannelArguments(map);
}

std::optional<bool> ChannelArguments::boolean(std::string_view key) const {
    const EncodableValue* v = value(key);
    return v ? v->asBool() : std::nullopt;
}

const std::string* ChannelArguments::text(std::string_view key) const {
    const EncodableValue* v = value(key);
    return v ? v->asString() : nullptr;
}

// Copies the text, so the result outlives the arguments, unlike the pointer from text().
std::optional<std::string> ChannelArguments::textValue(std::string_view key) const {
    const std::string* t = text(key);
    return t ? std::optional<std::string>(*t) : std::nullopt;
}

const EncodableList* ChannelArguments::list(std::string_view key) const {
    const EncodableValue* v = value(key);
    return v ? v->asList() : nullptr;
}

}  // namespace zelvo
