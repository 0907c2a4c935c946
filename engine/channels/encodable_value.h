// A value that crosses a method channel. It keeps its exact type: an int32 5, an int64 5 and a double
// 5.0 are three different values, and a typed read of another type gives "absent", never a conversion.
// Std-only on purpose: the codec and its fuzz target build without Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace zelvo {

// The kinds of value, in the order of EncodableValue's alternatives.
enum class EncodableType : std::uint8_t {
    Null, Bool, Int32, Int64, Double, String, Bytes, Int32List, Int64List, Float64List, Float32List, List, Map
};
const char* encodableTypeName(EncodableType type);

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;

// A map whose keys may be values of any type. Entries stay in insertion (wire) order; a key occurs at
// most once; lookups go through a hash index.
class EncodableMap {
public:
    using Entry = std::pair<EncodableValue, EncodableValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    EncodableMap();
    // A repeated key replaces the earlier value in place.
    EncodableMap(std::initializer_list<Entry> entries);
    EncodableMap(const EncodableMap&);
    EncodableMap(EncodableMap&&) noexcept;
    EncodableMap& operator=(const EncodableMap&);
    EncodableMap& operator=(EncodableMap&&) noexcept;
    ~EncodableMap();

    // Defined below EncodableValue: a vector of an incomplete type cannot be measured yet.
    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

    // The value under `key` (exact type: the int32 key 1 does not find the int64 key 1), or nullptr.
    const EncodableValue* find(const EncodableValue& key) const;
    const EncodableValue* find(std::string_view key) const;
    // Without these a string literal or std::string key would be ambiguous (value or string_view).
    const EncodableValue* find(const char* key) const { return find(std::string_view(key)); }
    const EncodableValue* find(const std::string& key) const { return find(std::string_view(key)); }
    bool contains(const EncodableValue& key) const { return find(key) != nullptr; }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool contains(const char* key) const { return find(std::string_view(key)) != nullptr; }
    bool contains(const std::string& key) const { return find(std::string_view(key)) != nullptr; }

    // Stores `value` under `key`, replacing a present key's value in place. True when the key was new.
    bool set(EncodableValue key, EncodableValue value);
    // Adds the entry only when the key is absent. True when it was added.
    bool insert(EncodableValue key, EncodableValue value);
    EncodableValue& operator[](const EncodableValue& key);
    bool erase(const EncodableValue& key);
    void clear();
    void reserve(std::size_t n);

    // Same entries with equal values, in any order.
    bool operator==(const EncodableMap& other) const;
    // Order-independent, consistent with ==.
    std::size_t hash() const;

private:
    const Entry* findEntry(const EncodableValue& key, std::size_t keyHash) const;
    void rebuildIndex();

    std::vector<Entry> entries_;
    std::unordered_multimap<std::size_t, std::size_t> index_;  // key hash -> position in entries_
};

class EncodableValue {
public:
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                                 std::vector<double>, std::vector<float>, EncodableList, EncodableMap>;

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool v) : value_(v) {}
    EncodableValue(std::int32_t v) : value_(v) {}
    EncodableValue(std::int64_t v) : value_(v) {}
    EncodableValue(double v) : value_(v) {}
    EncodableValue(std::string v) : value_(std::move(v)) {}
    EncodableValue(std::string_view v) : value_(std::string(v)) {}
    EncodableValue(const char* v) : value_(std::string(v)) {}
    EncodableValue(std::vector<std::uint8_t> v) : value_(std::move(v)) {}
    EncodableValue(std::vector<std::int32_t> v) : value_(std::move(v)) {}
    EncodableValue(std::vector<std::int64_t> v) : value_(std::move(v)) {}
    EncodableValue(std::vector<double> v) : value_(std::move(v)) {}
    EncodableValue(std::vector<float> v) : value_(std::move(v)) {}
    EncodableValue(EncodableList v) : value_(std::move(v)) {}
    EncodableValue(EncodableMap v) : value_(std::move(v)) {}
    // Other integer types would pick int32 or int64 by accident of the platform: cast explicitly.
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::int32_t> &&
                 !std::is_same_v<T, std::int64_t>)
    EncodableValue(T) = delete;

    EncodableType type() const { return static_cast<EncodableType>(value_.index()); }
    bool isNull() const { return type() == EncodableType::Null; }
    const Variant& variant() const { return value_; }

    // Typed reads: a value of any other type gives nullopt / nullptr.
    std::optional<bool> asBool() const;
    std::optional<std::int32_t> asInt32() const;
    std::optional<std::int64_t> asInt64() const;
    // An int32 or an int64: where an integer is expected either width is accepted.
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asDouble() const;
    const std::string* asString() const;
    const std::vector<std::uint8_t>* asBytes() const;
    const std::vector<std::int32_t>* asInt32List() const;
    const std::vector<std::int64_t>* asInt64List() const;
    const std::vector<double>* asFloat64List() const;
    const std::vector<float>* asFloat32List() const;
    const EncodableList* asList() const;
    EncodableList* asList();
    const EncodableMap* asMap() const;
    EncodableMap* asMap();

    // For a map: the value under `key`; nullptr when absent or when this is not a map.
    const EncodableValue* get(std::string_view key) const;
    const EncodableValue* get(const char* key) const { return get(std::string_view(key)); }
    const EncodableValue* get(const std::string& key) const { return get(std::string_view(key)); }
    const EncodableValue* get(const EncodableValue& key) const;

    // A readable form for diagnostics and error details: null, true, 5, 5.0, text as is, [a, b],
    // {key: value}. Not an encoding, and never meant for secret-bearing values.
    std::string debugText() const;

    // Deep, exact-type equality; doubles compare by their bits.
    bool operator==(const EncodableValue& other) const;
    std::size_t hash() const;

private:
    Variant value_;
};

inline std::size_t EncodableMap::size() const { return entries_.size(); }
inline bool EncodableMap::empty() const { return entries_.empty(); }
inline EncodableMap::const_iterator EncodableMap::begin() const { return entries_.begin(); }
inline EncodableMap::const_iterator EncodableMap::end() const { return entries_.end(); }

}  // namespace zelvo

template <>
struct std::hash<zelvo::EncodableValue> {
    std::size_t operator()(const zelvo::EncodableValue& v) const { return v.hash(); }
};
