// Reading one fuzz input as several texts: the bytes up to each of the first `count - 1` line feeds,
// then the rest. Missing fields are empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvo::fuzz {

inline std::vector<std::string_view> fieldsOf(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < count) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) break;
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    fields.push_back(rest);
    fields.resize(count);
    return fields;
}

}  // namespace zelvo::fuzz
