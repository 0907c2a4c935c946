/*
 * Trims, splits and changes the case of UTF-8 text. trim() and split() work on bytes and return
 * views into the caller's text, so that text must outlive the results. The case functions return
 * new strings: plain ASCII is handled byte by byte, and the Unicode forms go through QString.
 */
#include "engine/core/text.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <algorithm>

namespace zelvo {
namespace {

// Length in bytes of a Unicode blank starting at `text[i]`, or 0.
std::size_t blankAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // Reads 0 past the end, so a sequence cut short never matches.
    auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    if (c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && byte(1) == 0x80) {
        // Covers U+2000 to U+200A, U+2028, U+2029 and U+202F.
        const unsigned b = byte(2);
        if ((b >= 0x80 && b <= 0x8A) || b == 0xA8 || b == 0xA9 || b == 0xAF) return 3;
    }
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    if (c == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;  // U+FEFF
    return 0;
}

// Length of a blank that ends right before `end`, or 0.
std::size_t blankBefore(std::string_view text, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        // Requires the blank to fill exactly the bytes up to `end`. A continuation byte alone is
        // no blank, so trying short lengths first cannot cut a character.
        if (blankAt(text, end - len) == len) return len;
    }
    return 0;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = blankAt(text, begin);
        if (len == 0) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t len = blankBefore(text, end);
        if (len == 0 || end - len < begin) break;
        end -= len;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The rest is added even when empty, so "a,,b" gives "a", "" and "b", and an empty
            // text gives one empty part.
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte characters lie outside this range and stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string foldCase(std::string_view text) {
    if (isAscii(text)) return toLowerAscii(text);
    // Stateless makes a character cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // Meaningful only after the conversion above has run. Invalid UTF-8 keeps its bytes and has
    // only its ASCII letters lowered.
    if (decoder.hasError()) return toLowerAscii(text);
    return decoded.toCaseFolded().toStdString();
}

std::string upperCased(std::string_view text) {
    // Unlike foldCase(), invalid bytes become replacement characters here. The result can be
    // longer than the input.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

std::string trimmedUpper(std::string_view text) { return upperCased(trim(text)); }

}  // namespace zelvo
