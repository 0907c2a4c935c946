/*
 * Scans the text once, cutting at separators, and hands the pieces to normalizeStringList for
 * tidying.
 */
#include "app/routing/routing_exceptions.h"

#include "app/routing/bypass_rule_checks.h"

namespace zelvo {

std::vector<std::string> parseExceptionInput(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c == '\n' || c == ',' || c == ';') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // The content of a moved-from string is unspecified, so clear() makes it empty.
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return normalizeStringList(pieces);
}

}  // namespace zelvo
