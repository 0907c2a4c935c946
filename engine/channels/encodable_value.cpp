/*
 * Gives a tagged value its equality, hash, typed reads and debug text, and builds an
 * insertion-ordered map on top of them. The map stores entries in a vector and keeps a multimap
 * from key hash to vector position beside it; a lookup hashes the key, then confirms candidates by
 * comparison. Hash and equality therefore have to agree: both go by exact type and treat
 * floating-point numbers as bits, so a change to one needs the matching change in the other. Lists
 * and maps recurse through the same operations on their items. Code that changes the map's entries
 * must leave the index pointing at the right positions.
 */
#include "engine/channels/encodable_value.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

namespace zelvo {
namespace {

std::size_t mix(std::uint64_t x) {
    // splitmix64's finaliser: spreads every input bit over the result.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

// Order matters here: seed 1 with value 2 mixes 33, while seed 2 with value 1 mixes 63. The
// unsigned arithmetic wraps, so large seeds are fine.
std::size_t combine(std::size_t seed, std::size_t value) { return mix(seed * 31 + value); }

// Hashes the elements' raw memory, which matches how number lists are compared, including NaN and
// signed zero. The tag goes in first so that two empty lists of different element types start from
// different inputs. T must be a type without padding bytes.
template <class T>
std::size_t hashBytesOf(std::size_t tag, const std::vector<T>& v) {
    const std::string_view raw(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    return combine(tag, std::hash<std::string_view>{}(raw));
}

// EncodableValue::hash() uses this for its string alternative too, which is what lets a map be
// searched by string_view without building a value first. Both paths must keep giving the same
// number.
std::size_t hashString(std::string_view s) {
    return combine(static_cast<std::size_t>(EncodableType::String), std::hash<std::string_view>{}(s));
}

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // The empty case is split off because data() of an empty vector may be null, and memcmp
    // requires valid pointers even for a length of zero.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// A double as the application toolkit prints it: the shortest text that reads back to the same
// double, in plain notation between 1e-7 and 1e21 (with ".0" for whole numbers), else with an exponent.
void appendDouble(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "NaN";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // Both zeros compare equal to 0, so the sign has to come from signbit.
    if (d == 0) {
        out += std::signbit(d) ? "-0.0" : "0.0";
        return;
    }
    char buf[64];
    // Without a precision argument to_chars writes the shortest digits that read back exactly, at
    // most 24 characters for a double in this format, so the buffer cannot run out. 123.45 becomes
    // "1.2345e+02".
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto ePos = text.find('e');
    // Collects the significant digits without the point: "1.2345e+02" gives "12345", and the
    // exponent 2 is read separately below.
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over first.
    std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // the decimal point sits after n digits
    // Whole numbers whose digits end at or before the point: 1500 has digits "15", k = 2 and n =
    // 4, so two zeros are added to give "1500.0". The limit of 21 lets 1e20 (n = 21) through and
    // sends 1e21 (n = 22) to the exponent form.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 123.45 has n = 3, so "12345" splits into "123" and
        // "45".
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions: 0.00123 has exponent -3 and n = -2, so two zeros go between "0." and
        // "123". The smallest power of ten handled here is 1e-6 (n = -5); 1e-7 has n = -6 and
        // falls through.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // 1.5e-7 has digits "15" and n = -6, giving "1.5e-7". A single digit gets no point, as in
        // "1e+21", and the exponent is written without the leading zero that to_chars adds.
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 < 0 ? '-' : '+';
        out += std::to_string(std::abs(n - 1));
    }
}

template <class T, class F>
void appendSequence(std::string& out, const std::vector<T>& items, F&& each) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        each(items[i]);
    }
    out += ']';
}

// Recurses into lists and maps, so the call depth follows the nesting of the value. The branches
// have no final else: a new alternative in Variant would compile and print nothing until it gets a
// branch here. Strings are written without quotes, so the text "5" and the integer 5 look alike.
void appendDebug(std::string& out, const EncodableValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                appendDouble(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out += v;
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> ||
                                 std::is_same_v<T, std::vector<std::int32_t>> ||
                                 std::is_same_v<T, std::vector<std::int64_t>>) {
                // to_string promotes a byte to int, so bytes appear as numbers and not as
                // characters.
                appendSequence(out, v, [&out](auto x) { out += std::to_string(x); });
            } else if constexpr (std::is_same_v<T, std::vector<double>> || std::is_same_v<T, std::vector<float>>) {
                // A float is widened first, so its digits are those of the resulting double: 0.1f
                // prints as 0.10000000149011612.
                appendSequence(out, v, [&out](auto x) { appendDouble(out, static_cast<double>(x)); });
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                appendSequence(out, v, [&out](const EncodableValue& x) { appendDebug(out, x); });
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out += '{';
                bool first = true;
                for (const auto& [key, val] : v) {
                    if (!first) out += ", ";
                    first = false;
                    appendDebug(out, key);
                    out += ": ";
                    appendDebug(out, val);
                }
                out += '}';
            }
        },
        value.variant());
}

}  // namespace

const char* encodableTypeName(EncodableType type) {
    // Leaving out a default label lets compilers warn about an enumerator without a name. The
    // return after the switch covers a number cast to the enum that matches no enumerator.
    switch (type) {
        case EncodableType::Null: return "null";
        case EncodableType::Bool: return "bool";
        case EncodableType::Int32: return "int32";
        case EncodableType::Int64: return "int64";
        case EncodableType::Double: return "double";
        case EncodableType::String: return "string";
        case EncodableType::Bytes: return "bytes";
        case EncodableType::Int32List: return "int32 list";
        case EncodableType::Int64List: return "int64 list";
        case EncodableType::Float64List: return "float64 list";
        case EncodableType::Float32List: return "float32 list";
        case EncodableType::List: return "list";
        case EncodableType::Map: return "map";
    }
    return "unknown";
}

// ---- EncodableMap ----

EncodableMap::EncodableMap() = default;
// These members are defaulted here because EncodableValue is still incomplete inside the map's
// class definition. Copying the index along with the entries works because it holds positions, not
// pointers.
EncodableMap::EncodableMap(const EncodableMap&) = default;
EncodableMap::EncodableMap(EncodableMap&&) noexcept = default;
EncodableMap& EncodableMap::operator=(const EncodableMap&) = default;
EncodableMap& EncodableMap::operator=(EncodableMap&&) noexcept = default;
EncodableMap::~EncodableMap() = default;

EncodableMap::EncodableMap(std::initializer_list<Entry> entries) {
    reserve(entries.size());
    for (const auto& [key, value] : entries) set(key, value);
}

// Different keys can share a hash, so every candidate in the range is compared before it counts as
// a match. The returned pointer goes into entries_ and is good only until an entry is added or
// erased, or the storage is reallocated.
const EncodableMap::Entry* EncodableMap::findEntry(const EncodableValue& key, std::size_t keyHash) const {
    const auto [first, last] = index_.equal_range(keyHash);
    for (auto it = first; it != last; ++it) {
        const Entry& entry = entries_[it->second];
        if (entry.first == key) return &entry;
    }
    return nullptr;
}

const EncodableValue* EncodableMap::find(const EncodableValue& key) const {
    const Entry* entry = findEntry(key, key.hash());
    return entry ? &entry->second : nullptr;
}

const EncodableValue* EncodableMap::find(std::string_view key) const {
    const auto [first, last] = index_.equal_range(hashString(key));
    for (auto it = first; it != last; ++it) {
        const Entry& entry = entries_[it->second];
        // A key of another type may land on the same hash; asString() is null for it and it is
        // passed over.
        const std::string* s = entry.first.asString();
        if (s && *s == key) return &entry.second;
    }
    return nullptr;
}

// Key and value are taken by value, so a caller may pass copies of this map's own entries even
// though the append can reallocate. The hash is computed before the key is moved from.
bool EncodableMap::set(EncodableValue key, EncodableValue value) {
    const std::size_t h = key.hash();
    if (const Entry* entry = findEntry(key, h)) {
        // findEntry is const so that reads can share it; this member is not const, so the entry
        // may be written. The key stays as it is, which keeps its hash and index position right.
        const_cast<Entry*>(entry)->second = std::move(value);
        return false;
    }
    // The position is the size before the append. With these two statements swapped it would be
    // one too high.
    index_.emplace(h, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
}

// A present key keeps its old value, and the value passed in is discarded.
bool EncodableMap::insert(EncodableValue key, EncodableValue value) {
    const std::size_t h = key.hash();
    if (findEntry(key, h)) return false;
    index_.emplace(h, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
}

// An absent key is added with a null value, even if the caller only meant to read. The reference
// stops being good when a later addition reallocates the entries.
EncodableValue& EncodableMap::operator[](const EncodableValue& key) {
    const std::size_t h = key.hash();
    if (const Entry* entry = findEntry(key, h)) return const_cast<Entry*>(entry)->second;
    index_.emplace(h, entries_.size());
    entries_.emplace_back(key, EncodableValue());
    return entries_.back().second;
}

bool EncodableMap::erase(const EncodableValue& key) {
    const Entry* entry = findEntry(key, key.hash());
    if (!entry) return false;
    // The pointer's distance from the start is the entry's position. Erasing position 1 of 4 moves
    // entries 2 and 3 down to 1 and 2, so their stored positions go stale and the index is
    // rebuilt, which makes an erase linear in the map's size.
    entries_.erase(entries_.begin() + (entry - entries_.data()));
    rebuildIndex();
    return true;
}

void EncodableMap::clear() {
    entries_.clear();
    index_.clear();
}

void EncodableMap::reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
}

void EncodableMap::rebuildIndex() {
    index_.clear();
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first.hash(), i);
}

// One direction is enough: keys are unique and the sizes match, so if each entry here has an equal
// partner there, nothing is left over on the other side.
bool EncodableMap::operator==(const EncodableMap& other) const {
    if (size() != other.size()) return false;
    for (const auto& [key, value] : entries_) {
        const EncodableValue* theirs = other.find(key);
        if (!theirs || !(*theirs == value)) return false;
    }
    return true;
}

std::size_t EncodableMap::hash() const {
    // Order-independent, like equality.
    std::size_t sum = 0;
    // Key and value are combined before the addition, which ties each value to its key: {1: 2} and
    // {2: 1} feed different inputs into the sum. The addition may wrap without harm.
    for (const auto& [key, value] : entries_) sum += combine(key.hash(), value.hash());
    return combine(static_cast<std::size_t>(EncodableType::Map), combine(sum, entries_.size()));
}

// ---- EncodableValue ----

std::optional<bool> EncodableValue::asBool() const {
    if (const auto* v = std::get_if<bool>(&value_)) return *v;
    return std::nullopt;
}

std::optional<std::int32_t> EncodableValue::asInt32() const {
    if (const auto* v = std::get_if<std::int32_t>(&value_)) return *v;
    return std::nullopt;
}

std::optional<std::int64_t> EncodableValue::asInt64() const {
    if (const auto* v = std::get_if<std::int64_t>(&value_)) return *v;
    return std::nullopt;
}

std::optional<std::int64_t> EncodableValue::asInteger() const {
    // Widening to 64 bits keeps every int32 exactly, sign included.
    if (const auto* v = std::get_if<std::int32_t>(&value_)) return *v;
    if (const auto* v = std::get_if<std::int64_t>(&value_)) return *v;
    return std::nullopt;
}

std::optional<double> EncodableValue::asDouble() const {
    if (const auto* v = std::get_if<double>(&value_)) return *v;
    return std::nullopt;
}

// The pointer-returning reads lend the stored object without copying it. The pointer must not be
// used after this value is destroyed or assigned another type.
const std::string* EncodableValue::asString() const { return std::get_if<std::string>(&value_); }
const std::vector<std::uint8_t>* EncodableValue::asBytes() const {
    return std::get_if<std::vector<std::uint8_t>>(&value_);
}
const std::vector<std::int32_t>* EncodableValue::asInt32List() const {
    return std::get_if<std::vector<std::int32_t>>(&value_);
}
const std::vector<std::int64_t>* EncodableValue::asInt64List() const {
    return std::get_if<std::vector<std::int64_t>>(&value_);
}
const std::vector<double>* EncodableValue::asFloat64List() const { return std::get_if<std::vector<double>>(&value_); }
const std::vector<float>* EncodableValue::asFloat32List() const { return std::get_if<std::vector<float>>(&value_); }
const EncodableList* EncodableValue::asList() const { return std::get_if<EncodableList>(&value_); }
EncodableList* EncodableValue::asList() { return std::get_if<EncodableList>(&value_); }
const EncodableMap* EncodableValue::asMap() const { return std::get_if<EncodableMap>(&value_); }
EncodableMap* EncodableValue::asMap() { return std::get_if<EncodableMap>(&value_); }

const EncodableValue* EncodableValue::get(std::string_view key) const {
    const EncodableMap* map = asMap();
    return map ? map->find(key) : nullptr;
}

const EncodableValue* EncodableValue::get(const EncodableValue& key) const {
    const EncodableMap* map = asMap();
    return map ? map->find(key) : nullptr;
}

bool EncodableValue::operator==(const EncodableValue& other) const {
    // Comparing the alternatives first also guarantees that std::get below finds the type it asks
    // for and does not throw.
    if (value_.index() != other.value_.index()) return false;
    return std::visit(
        [&other](const auto& mine) -> bool {
            using T = std::decay_t<decltype(mine)>;
            const T& theirs = std::get<T>(other.value_);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<T, double>) {
                // Bit comparison makes a NaN equal to an identical NaN, so it can be found again
                // as a map key, and keeps 0.0 apart from -0.0. Plain == would do the opposite in
                // both cases.
                return std::bit_cast<std::uint64_t>(mine) == std::bit_cast<std::uint64_t>(theirs);
            } else if constexpr (std::is_same_v<T, std::vector<double>> || std::is_same_v<T, std::vector<float>>) {
                return sameBits(mine, theirs);
            } else {
                return mine == theirs;
            }
        },
        value_);
}

std::size_t EncodableValue::hash() const {
    const auto tag = static_cast<std::size_t>(type());
    return std::visit(
        [tag](const auto& v) -> std::size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return mix(tag);
            } else if constexpr (std::is_same_v<T, bool>) {
                return combine(tag, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                // -1 enters as 4294967295; the tag separates it from an int64 with that value.
                return combine(tag, static_cast<std::uint32_t>(v));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return combine(tag, static_cast<std::size_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return combine(tag, std::bit_cast<std::uint64_t>(v));
            } else if constexpr (std::is_same_v<T, std::string>) {
                return hashString(v);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                // The length goes in first, then the items in order, so [1, 2] and [2, 1] take
                // different paths.
                std::size_t h = combine(tag, v.size());
                for (const auto& item : v) h = combine(h, item.hash());
                return h;
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return v.hash();
            } else {
                return hashBytesOf(tag, v);  // bytes and typed number lists: by their bits
            }
        },
        value_);
}

std::string EncodableValue::debugText() const {
    std::string out;
    appendDebug(out, *this);
    return out;
}

}  // namespace zelvo
