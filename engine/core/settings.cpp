/*
 * Holds the settings of the program and checks each value before it is stored. Defaults, lines of
 * the INI file and later calls to set() go through checked(), which tests the kind, runs the
 * definition's own check and returns the text of a named file. Values and file texts sit in two
 * maps under the same key, so readers never open the file again. load() starts from the defaults
 * and overlays the file, and fromEnvironment() only picks between the two. The two file helpers
 * keep pipes and devices from stalling the program.
 */
#include "engine/core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/errors.h"

#ifndef ZELVO_DISTRIBUTION_CHANNEL
// Used only when the build does not define the macro itself.
#define ZELVO_DISTRIBUTION_CHANNEL "direct"
#endif
#ifndef ZELVO_ENVIRONMENT_NAME
#define ZELVO_ENVIRONMENT_NAME "production"
#endif
#ifndef ZELVO_SUPPORT_CHAT_URL_OVERRIDE
#define ZELVO_SUPPORT_CHAT_URL_OVERRIDE ""
#endif

namespace zelvo {

const BuildSettings& BuildSettings::current() {
    static const BuildSettings settings{ZELVO_DISTRIBUTION_CHANNEL, ZELVO_ENVIRONMENT_NAME,
                                        ZELVO_SUPPORT_CHAT_URL_OVERRIDE};
    return settings;
}

void appendSettingDefinitions(SettingDefinitions& into, const SettingDefinitions& more) {
    for (const auto& definition : more) {
        // Compares with everything appended so far, so a key repeated inside `more` is caught too.
        // Entries added before the throw stay in `into`.
        const bool taken = std::any_of(into.begin(), into.end(), [&](const auto& d) { return d.key == definition.key; });
        if (taken) throw StateError("setting \"" + definition.key + "\" is declared twice");
        into.push_back(definition);
    }
}

std::string readSmallRegularFile(const std::string& path, std::int64_t maxBytes, const std::string& what) {
    // Returns the error instead of throwing it, so the throw stays visible at each call.
    const auto refuse = [&](const std::string& reason) -> FormatError {
        return FormatError(what + ": " + reason + ": " + path);
    };
    // Opened without blocking, so a named pipe cannot hold the start-up; the type is checked on the
    // opened file itself, so it cannot change between the check and the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw refuse(std::strerror(errno));
    // Closes the descriptor on each way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw refuse(std::strerror(errno));
    // A folder can be opened read-only, so the open alone does not rule it out.
    if (!S_ISREG(info.st_mode)) throw refuse("not a regular file");
    if (info.st_size > maxBytes) throw refuse("larger than " + std::to_string(maxBytes) + " bytes");
    std::string text;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (errno == EINTR) continue;
            throw refuse(std::strerror(errno));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The file may have grown since the check.
        if (static_cast<std::int64_t>(text.size()) > maxBytes)
            throw refuse("larger than " + std::to_string(maxBytes) + " bytes");
    }
    return text;
}

void refuseUnlessRegularFile(const std::string& path, const std::string& what) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A missing file is accepted, because the library that opens the path next may create it
        // or report it.
        if (errno == ENOENT) return;
        // A folder opens read-only; whatever else cannot be opened is left to the library to report,
        // unless it is not a regular file.
        struct stat info {};
        // Some things exist but cannot be opened, such as a socket, so their type is looked up by
        // path instead.
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            throw FormatError(what + ": not a regular file: " + path);
        return;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) throw FormatError(what + ": not a regular file: " + path);
}

RuntimeSettings::RuntimeSettings(SettingDefinitions definitions) {
    // Goes through the append function, not a plain copy, to get its check for duplicate keys.
    appendSettingDefinitions(definitions_, definitions);
    // Defaults are the program's own values: a default its check refuses is a fault of the program,
    // found by the first test that builds these settings.
    for (const auto& d : definitions_) {
        const std::string text = checked(d, d.defaultValue);
        // Keeps the text that the check has just read, so the file is opened once per value.
        if (d.kind == SettingKind::filePath) fileTexts_[d.key] = text;
        values_[d.key] = d.defaultValue;
    }
}

const SettingDefinition* RuntimeSettings::find(const std::string& key) const {
    auto it = std::find_if(definitions_.begin(), definitions_.end(), [&](const auto& d) { return d.key == key; });
    return it == definitions_.end() ? nullptr : &*it;
}

bool RuntimeSettings::isDefined(const std::string& key) const { return find(key) != nullptr; }

std::string RuntimeSettings::checked(const SettingDefinition& definition, const std::string& value) {
    const std::string& key = definition.key;
    std::string fileText;
    switch (definition.kind) {
    case SettingKind::text:
        break;
    case SettingKind::port: {
        // At most five digits keeps std::stol far from overflow. "65536" passes here and fails the
        // range test, "00080" is accepted as 80, and "-1" or an empty text becomes 0 and is
        // refused.
        const bool digits = !value.empty() && value.size() <= 5 &&
                            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        const long port = digits ? std::stol(value) : 0;
        if (port < 1 || port > 65535)
            throw FormatError("setting \"" + key + "\" is not a port (1 to 65535): " + value);
        break;
    }
    case SettingKind::filePath:
        // An empty path means no file and leaves the text empty.
        if (!value.empty()) fileText = readSmallRegularFile(value, kMaxSettingFileBytes, "setting \"" + key + "\"");
        break;
    }
    // The function is optional. For a path setting it receives the path, not the contents of the
    // file.
    if (definition.check) {
        try {
            definition.check(value);
        } catch (const FormatError& error) {
            // The definition's check does not know which key it serves, so the key is put in front
            // here. Other exception types pass through unchanged.
            throw FormatError("setting \"" + key + "\": " + error.message());
        }
    }
    return fileText;
}

RuntimeSettings RuntimeSettings::load(const std::string& path, SettingDefinitions definitions) {
    if (!QFile::exists(QString::fromStdString(path)))
        throw FormatError("settings file not found: " + path);
    // QSettings opens the path as it finds it: a named pipe there would hold the start-up for ever.
    readSmallRegularFile(path, kMaxSettingFileBytes, "settings file");
    // Built before the INI file is parsed, so a duplicate key or a bad default is reported first.
    RuntimeSettings settings(std::move(definitions));
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) throw FormatError("settings file is not valid INI: " + path);
    for (const QString& fullKey : ini.allKeys()) {
        QString key = fullKey;
        // Keys in the [zelvo] group arrive as "zelvo/name" and top-level keys as "name"; dropping
        // the six characters of "zelvo/" makes both the same key.
        if (key.startsWith("zelvo/")) key = key.mid(6);
        const std::string k = key.toStdString();
        // Tested here because set() would throw a StateError, while a bad file must give a
        // FormatError.
        if (!settings.find(k)) throw FormatError("unknown setting \"" + k + "\" in " + path);
        // QSettings reads an unquoted "a,b" as a list; such settings are comma-separated text.
        const QVariant raw = ini.value(fullKey);
        // For example, the list "a" and "b" is joined back to "a,b".
        const QString text = raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(",") : raw.toString();
        try {
            settings.set(k, text.toStdString());
        } catch (const FormatError& error) {
            // Adds the file's path to a message that already names the key.
            throw FormatError(error.message() + " (in " + path + ")");
        }
    }
    return settings;
}

RuntimeSettings RuntimeSettings::fromEnvironment(SettingDefinitions definitions) {
    const QByteArray path = qgetenv("ZELVO_SETTINGS_FILE");
    // An unset variable and an empty one both mean defaults only.
    if (path.isEmpty()) return RuntimeSettings(std::move(definitions));
    return load(path.toStdString(), std::move(definitions));
}

std::string RuntimeSettings::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) throw StateError("unknown setting \"" + key + "\"");
    return it->second;
}

int RuntimeSettings::intValue(const std::string& key) const {
    // Read outside the try block, so an unknown key stays a StateError and is not reported as a
    // bad number.
    const std::string text = value(key);
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used);
        // std::stoi stops at the first character it cannot use: for "80x" it uses 2 of 3, so the
        // text is refused. The empty message is never seen, as the handler below replaces the
        // error.
        if (used != text.size()) throw FormatError("");
        return v;
    } catch (...) {
        throw FormatError("setting \"" + key + "\" is not a number: " + text);
    }
}

void RuntimeSettings::set(const std::string& key, std::string value) {
    const SettingDefinition* definition = find(key);
    if (!definition) throw StateError("unknown setting \"" + key + "\"");
    // Runs before either map is touched, so a refused value leaves the old value and the old file
    // text in place.
    std::string fileText = checked(*definition, value);
    if (definition->kind == SettingKind::filePath) fileTexts_[key] = std::move(fileText);
    values_[key] = std::move(value);
}

std::string RuntimeSettings::fileTextOf(const std::string& key) const {
    const SettingDefinition* definition = find(key);
    if (!definition) throw StateError("unknown setting \"" + key + "\"");
    if (definition->kind != SettingKind::filePath) throw StateError("setting \"" + key + "\" is not a path setting");
    auto it = fileTexts_.find(key);
    return it == fileTexts_.end() ? std::string() : it->second;
}

std::string RuntimeSettings::describe() const {
    std::string out;
    for (const auto& d : definitions_) {
        // The constructor stores a value for each definition, so value() finds the key here.
        out += d.key + "=" + (d.sensitive ? std::string("<redacted>") : value(d.key)) + "\n";
    }
    return out;
}

}  // namespace zelvo
