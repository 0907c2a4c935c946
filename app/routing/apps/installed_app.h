// One discovered application and one page of them.
//
// Two records are the same application when their ids are equal ignoring case (key()); every
// de-duplication, merge and icon cache keys on that. Records are made by the discovery and never
// changed afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "engine/async/shared_future.h"
#include "engine/channels/encodable_value.h"

namespace zelvo {

struct InstalledApp {
    std::string id;
    std::string name;  // never empty: the id stands in for a missing name
    std::optional<std::string> detail;
    std::optional<std::string> path;
    std::optional<std::string> iconUrl;
    std::optional<QByteArray> iconBytes;  // an encoded image (PNG, JPEG or WebP) as the source gave it
    bool systemApp = false;

    // The lower-cased id.
    std::string key() const;

    // One installed-app map of a native channel or a script. A key counts when present and not null;
    // values are read in their text form:
    //   id        "id", "packageName", "bundleId": the first present, trimmed (even when empty)
    //   name      "name", "appName": the first present, trimmed; else (or empty) the id
    //   detail, path, iconUrl   trimmed; blank gives none
    //   iconBytes "iconBase64" through decodeIconBase64
    //   systemApp "systemApp", else "isSystemApp": only the boolean true counts
    static InstalledApp fromJson(const EncodableMap& map);

    bool operator==(const InstalledApp&) const = default;
};

struct InstalledAppPage {
    static constexpr int kPageSize = 100;

    std::vector<InstalledApp> apps;
    int page = 1;  // counted from 1
    int pageSize = kPageSize;
    int total = 0;  // matches before paging

    bool hasMore() const { return page * pageSize < total; }
    bool operator==(const InstalledAppPage&) const = default;
};

// One application's icon as it loads: its bytes, or none when it has no icon. Shared by every view
// that shows the application.
using IconFuture = SharedFuture<std::optional<QByteArray>>;

// Icon bytes from a value: text that is not blank and is valid base64 (RFC 4648) gives its bytes;
// anything else gives none. The bytes are not checked to be an image.
std::optional<QByteArray> decodeIconBase64(const EncodableValue& value);

// The text form of a channel value: text as it is, booleans and numbers as written, none for null.
std::optional<std::string> textFormOf(const EncodableValue& value);

// Lower-cases text of any script (the Unicode rules).
std::string lowerCased(const std::string& text);

}  // namespace zelvo
