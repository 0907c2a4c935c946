/*
 * Builds a value tree from XML in one forward pass, calling itself for nested dictionaries and
 * arrays. A Failure thrown at any depth unwinds to the parse function, which turns it into an
 * empty result, so callers get a whole tree or nothing.
 */
#include "macos/system/applications/property_list.h"

#include <QXmlStreamReader>

namespace zelvo::system {
namespace {

struct Failure {};

// Reads the element the reader stands on (its start tag already read) and leaves it after the end tag.
EncodableValue readValue(QXmlStreamReader& xml) {
    // Copied first, because reading on changes the reader's current name.
    const QString tag = xml.name().toString();
    if (tag == QLatin1String("dict")) {
        EncodableMap map;
        // This returns false at the closing tag of the dictionary, which works only if each key
        // and value was consumed up to its own end tag.
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("key")) throw Failure{};
            const std::string key = xml.readElementText().toStdString();
            // A key with no value after it, as in <key>a</key></dict>, fails the whole list.
            if (!xml.readNextStartElement()) throw Failure{};
            EncodableValue value = readValue(xml);
            map.set(EncodableValue(key), std::move(value));
        }
        return EncodableValue(std::move(map));
    }
    if (tag == QLatin1String("array")) {
        EncodableList list;
        while (xml.readNextStartElement()) list.push_back(readValue(xml));
        return EncodableValue(std::move(list));
    }
    if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
        xml.skipCurrentElement();
        return EncodableValue(tag == QLatin1String("true"));
    }
    const QString text = xml.readElementText();
    if (xml.hasError()) throw Failure{};
    if (tag == QLatin1String("string") || tag == QLatin1String("date")) return EncodableValue(text.toStdString());
    if (tag == QLatin1String("integer")) {
        bool ok = false;
        // Text outside the signed 64-bit range, such as 9223372036854775808, clears ok and is
        // refused rather than clipped.
        const qint64 n = text.trimmed().toLongLong(&ok);
        if (!ok) throw Failure{};
        return EncodableValue(std::int64_t(n));
    }
    if (tag == QLatin1String("real")) {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        if (!ok) throw Failure{};
        return EncodableValue(d);
    }
    if (tag == QLatin1String("data")) {
        // Encoded data is often wrapped and indented, so all whitespace goes first: "AQ", a line
        // break and "ID" become "AQID", the bytes 1, 2, 3.
        const QByteArray bytes = QByteArray::fromBase64(text.simplified().remove(' ').toLatin1());
        return EncodableValue(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    throw Failure{};
}

}  // namespace

std::optional<EncodableValue> parseXmlPropertyList(const QByteArray& text) {
    QXmlStreamReader xml(text);
    try {
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist")) return std::nullopt;
        if (!xml.readNextStartElement()) return std::nullopt;
        EncodableValue value = readValue(xml);
        xml.skipCurrentElement();  // the rest of <plist>
        // Truncated input merely ends the loops in readValue early, so this check is what rejects
        // a half-read tree.
        if (xml.hasError()) return std::nullopt;
        return value;
    } catch (const Failure&) {
        return std::nullopt;
    }
}

}  // namespace zelvo::system
