// What the exceptions sheet edits and what its Save gives back: the direct countries, the selected
// built-in services and the user's own domain and IP rules; and how the sheet reads a rules field.
#pragma once

#include <string>
#include <vector>

namespace zelvo {

// The working values the sheet opens on. The sets are insertion-ordered vectors; the two texts hold
// one rule per line.
struct ExceptionsSheetValues {
    std::vector<std::string> countries;
    std::vector<std::string> serviceIds;
    std::string domainsText;
    std::string ipRulesText;

    bool operator==(const ExceptionsSheetValues&) const = default;
};

// The sheet's answer to Save; dismissing the sheet gives none.
struct ExceptionsSheetResult {
    std::vector<std::string> countries;
    std::vector<std::string> domains;
    std::vector<std::string> ipRules;
    std::vector<std::string> serviceIds;

    bool operator==(const ExceptionsSheetResult&) const = default;
};

// The rules typed into a field: split at every run of line breaks, commas and semicolons, trimmed,
// blanks dropped, and of entries equal ignoring case only the first kept, as written. Nothing is
// checked: a rule that is not valid is kept (and later skipped when a connection starts).
std::vector<std::string> parseExceptionInput(const std::string& text);

}  // namespace zelvo
