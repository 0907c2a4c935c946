// Reads an XML property list (the format of a bundle's Info.plist) into channel values: dict → map
// with text keys, array → list, string → text, integer → int64, real → double, true/false → bool,
// data → bytes, date → its text. Binary property lists are not read.
#pragma once

#include <optional>

#include <QByteArray>

#include "engine/channels/encodable_value.h"

namespace zelvo::system {

// The top-level value, or none when the text is not a well-formed XML property list.
std::optional<EncodableValue> parseXmlPropertyList(const QByteArray& xml);

}  // namespace zelvo::system
