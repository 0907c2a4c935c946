// Unicode upper-casing of UTF-8 texts, for the server's mode words and country names ("германия"
// becomes "ГЕРМАНИЯ"). Bytes that are not valid UTF-8 come out as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

std::string upperCased(std::string_view text);

// The text trimmed and upper-cased: how mode words from the server are compared.
std::string trimmedUpper(std::string_view text);

}  // namespace zelvo
