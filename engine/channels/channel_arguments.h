// Reads the arguments of a channel call. Values keep their exact types: a value of another type
// counts as absent, never converted (the text "true" is not a boolean, an int64 is not an int32 list).
//
//   const ChannelArguments args = ChannelArguments::textKeyed(call.arguments);
//   if (!args.present()) ...                        // not a map, or a key that is not text
//   const std::string* config = args.text("configJson");
//   const bool killSwitch = args.boolean("killSwitch").value_or(false);
//
// The reader points into the value it was given; keep that value alive while reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/channels/encodable_value.h"

namespace zelvo {

// A map whose keys are all text, else nullptr.
const EncodableMap* asTextKeyedMap(const EncodableValue* value);
// A list whose items are all text, else nullptr.
const EncodableList* asTextList(const EncodableValue* value);

class ChannelArguments {
public:
    // Any map: its text keys are read and keys of other types are passed over. Anything that is not
    // a map reads as an empty map.
    explicit ChannelArguments(const EncodableValue& arguments) : map_(arguments.asMap()) {}
    // Only a map whose keys are all text: a map with one key of another type reads as no map at all.
    static ChannelArguments textKeyed(const EncodableValue& arguments) { return ChannelArguments(asTextKeyedMap(&arguments)); }
    static ChannelArguments textKeyed(const EncodableMap& map) { return textKeyed(&map); }
    static ChannelArguments textKeyed(const EncodableMap* map);
    // The reader points into its value: a temporary would be gone before the first read.
    explicit ChannelArguments(EncodableValue&&) = delete;
    static ChannelArguments textKeyed(EncodableValue&&) = delete;
    static ChannelArguments textKeyed(EncodableMap&&) = delete;

    // Whether there was a map to read.
    bool present() const { return map_ != nullptr; }
    bool empty() const { return !map_ || map_->empty(); }
    const EncodableMap* map() const { return map_; }

    const EncodableValue* value(std::string_view key) const { return map_ ? map_->find(key) : nullptr; }
    std::optional<bool> boolean(std::string_view key) const;
    const std::string* text(std::string_view key) const;
    std::optional<std::string> textValue(std::string_view key) const;
    const EncodableList* list(std::string_view key) const;
    // A list of text only; a list with one item of another type is absent.
    const EncodableList* textList(std::string_view key) const { return asTextList(value(key)); }
    // A nested map of text keys only, as its own reader (absent when it is not one).
    ChannelArguments textKeyedMap(std::string_view key) const { return ChannelArguments(asTextKeyedMap(value(key))); }

private:
    explicit ChannelArguments(const EncodableMap* map) : map_(map) {}

    const EncodableMap* map_ = nullptr;
};

}  // namespace zelvo
