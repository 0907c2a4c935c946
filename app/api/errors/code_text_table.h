// A table from error codes to one text in four languages, asked row by row with exact
// (case-sensitive) code comparison. Several codes may share a row.
#pragma once

#include <QString>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

struct CodeTextRow {
    std::vector<std::string_view> codes;
    LocalizedText text;
};

class CodeTextTable {
public:
    CodeTextTable(std::initializer_list<CodeTextRow> rows) : rows_(rows) {}

    // The text of the first row that lists the code, in the texts object's language; none otherwise.
    std::optional<QString> textFor(const AppLocalizations& texts, std::string_view code) const {
        for (const auto& row : rows_) {
            for (std::string_view listed : row.codes) {
                if (listed == code) return pick(texts, row.text);
            }
        }
        return std::nullopt;
    }

private:
    std::vector<CodeTextRow> rows_;
};

}  // namespace zelvo
