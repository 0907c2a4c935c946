// The Linux branch of the discovery: desktop entries and icon themes of the file system. The whole
// listing is file work, so it runs on a pool thread.
#include <map>
#include <set>
#include <regex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "app/routing/apps/installed_app_discovery.h"
#include "engine/async/run_on_worker.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Text without the separator comes back whole, and text ending in it gives an empty string:
// "org.mozilla.firefox" split at '.' gives "firefox", "a/" split at '/' gives "".
std::string lastSegment(const std::string& text, char separator) {
    const auto at = text.rfind(separator);
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Every non-link entry below `folder`, in name order, depth first. A folder that cannot be listed
// ends its own walk; `visit` may throw FileSystemError to end the walk of the folder it is in.
void walkFiles(const QString& folder, const std::function<void(const QFileInfo&)>& visit) {
    const QDir dir(folder);
    if (!dir.isReadable()) return;
    // Each level of the recursion has its own handler, so an error thrown in a subfolder stops
    // that subfolder only and the parent goes on with its next entry.
    try {
        for (const QFileInfo& entry :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
            // Not following links also keeps a link to a parent folder from turning the walk into
            // a loop.
            if (entry.isSymLink()) continue;
            if (entry.isDir()) {
                walkFiles(entry.absoluteFilePath(), visit);
            } else if (entry.isFile()) {
                visit(entry);
            }
        }
    } catch (const FileSystemError&) {
        // The rest of this folder is left; what was found stays.
    }
}

std::vector<InstalledApp> listLinuxAppsNow(const std::vector<std::string>& entryFolders,
                                           const std::vector<std::string>& iconFolders,
                                           const std::optional<std::string>& home) {
    // Built once, before any entry is read, because each entry looks its icon name up here;
    // searching the icon folders per entry would repeat the whole walk.
    const InstalledAppDiscovery::IconIndex icons = InstalledAppDiscovery::indexLinuxIcons(iconFolders);
    std::vector<InstalledApp> apps;
    for (const std::string& folder : entryFolders) {
        walkFiles(QString::fromStdString(folder), [&](const QFileInfo& file) {
            const std::string path = file.absoluteFilePath().toStdString();
            if (!endsWith(path, ".desktop")) return;
            // None passes over one entry and the walk goes on. A FileSystemError leaves through
            // this visitor and ends the walk of the folder the entry is in.
            if (auto app = InstalledAppDiscovery::readDesktopEntry(path, icons, home)) apps.push_back(std::move(*app));
        });
    }
    // Still in folder order and possibly with repeated ids; listAllApps removes those and sorts.
    // The order of `entryFolders` thus decides which record of an id survives.
    return apps;
}

}  // namespace

// The user's folders come last, so a system-wide entry wins over a user's entry with the same id.
std::vector<std::string> InstalledAppDiscovery::linuxDesktopEntryFolders(const std::optional<std::string>& home) {
    std::vector<std::string> folders{"/usr/share/applications", "/usr/local/share/applications",
                                     "/var/lib/snapd/desktop/applications", "/var/lib/flatpak/exports/share/applications"};
    if (home && !home->empty()) {
        folders.push_back(*home + "/.local/share/applications");
        folders.push_back(*home + "/.local/share/flatpak/exports/share/applications");
    }
    return folders;
}

// Here the user's folders come first, the reverse of the entry folders: the index keeps the first
// file of a name, so a user's icon hides the system's icon of that name.
std::vector<std::string> InstalledAppDiscovery::linuxIconFolders(const std::optional<std::string>& home) {
    std::vector<std::string> folders;
    if (home && !home->empty()) {
        folders.push_back(*home + "/.local/share/icons");
        folders.push_back(*home + "/.local/share/flatpak/exports/share/icons");
    }
    for (const char* f : {"/usr/share/pixmaps", "/usr/share/icons/hicolor", "/usr/share/icons",
                          "/var/lib/flatpak/exports/share/icons", "/var/lib/snapd/desktop/icons"})
        folders.push_back(f);
    return folders;
}

// Judged by the extension alone, in any case; the content is not looked at. Formats outside this
// list, SVG among them, are never indexed or loaded.
bool InstalledAppDiscovery::isImageFile(const std::string& path) {
    const std::string lower = lowerCased(path);
    for (const char* ext : {".png", ".jpg", ".jpeg", ".webp"})
        if (endsWith(lower, ext)) return true;
    return false;
}

// One index spans all folders, so their order, and name order within each, decides which file a
// name leads to. The dimensions of an image play no part.
InstalledAppDiscovery::IconIndex InstalledAppDiscovery::indexLinuxIcons(const std::vector<std::string>& folders) {
    IconIndex index;
    for (const std::string& folder : folders) {
        walkFiles(QString::fromStdString(folder), [&](const QFileInfo& file) {
            const std::string path = file.absoluteFilePath().toStdString();
            if (!isImageFile(path)) return;
            const std::string name = file.fileName().toStdString();
            const auto dot = name.find('.');
            if (dot == std::string::npos || dot == 0) return;
            index.emplace(lowerCased(name.substr(0, dot)), path);  // the first file of a name stays
        });
    }
    return index;
}

QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::listLinuxApps() const {
    // HOME and both folder lists are settled here, before the switch of threads. The worker gets
    // its own copies and does not touch this object or deps_.
    const std::optional<std::string> home = deps_.home();
    std::vector<std::string> entryFolders =
        deps_.linuxEntryFolders.empty() ? linuxDesktopEntryFolders(home) : deps_.linuxEntryFolders;
    std::vector<std::string> iconFolders = deps_.linuxIconFolders.empty() ? linuxIconFolders(home) : deps_.linuxIconFolders;
    auto listing = runOnWorker<std::vector<InstalledApp>>(
        [entryFolders = std::move(entryFolders), iconFolders = std::move(iconFolders), home] {
            return listLinuxAppsNow(entryFolders, iconFolders, home);
        });
    co_return co_await std::move(listing);
}

// Turns one desktop entry into a record. None means the entry is valid but not wanted: another
// type, hidden, or with no usable program name. An unreadable file throws instead, which walkFiles
// handles.
std::optional<InstalledApp> InstalledAppDiscovery::readDesktopEntry(const std::string& file, const IconIndex& icons,
                                                                    const std::optional<std::string>& home) {
    QFile input(QString::fromStdString(file));
    if (!input.open(QIODevice::ReadOnly)) throw FileSystemError("cannot read " + file);
    // Asking for one byte more than the limit tells a file of exactly 65536 bytes, which is kept
    // whole, from a longer one.
    QByteArray bytes = input.read(kMaxDesktopEntryBytes + 1);
    if (bytes.size() > kMaxDesktopEntryBytes) {
        // Longer than any real entry: the lines of the first part only, the cut one left out.
        bytes.truncate(kMaxDesktopEntryBytes);
        // Ending at a line break also keeps the cut from splitting a multi-byte character, which
        // the decoder would report as an error. With no line break at all, lastIndexOf gives -1,
        // the text becomes empty and the entry is dropped for want of an Exec.
        bytes.truncate(std::max<qsizetype>(0, bytes.lastIndexOf('\n')));
    }
    // Stateless makes an incomplete sequence at the end of the bytes an error; otherwise the
    // decoder would hold it back and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) throw FileSystemError(file + " is not UTF-8");

    std::map<std::string, std::string> keys;
    bool wanted = false;
    for (const QString& raw : text.split(QChar('\n'))) {
        const std::string line = trimmed(raw.toStdString());
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // Only keys of the main group count. Groups such as "[Desktop Action new-window]" have
            // a Name and Exec of their own, which must not be mixed in.
            wanted = line == "[Desktop Entry]";
            continue;
        }
        if (!wanted) continue;
        // Splits at the first "=", so "Exec=env A=1 app" gives the key "Exec" and the value "env
        // A=1 app". A translated name such as "Name[de]" is a separate key and does not displace
        // "Name".
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq < 1) continue;
        // Blanks around "=" are allowed by the format: "Exec = app" names the key "Exec".
        const std::string key = trimmed(line.substr(0, eq));
        if (key.empty()) continue;
        keys.emplace(key, trimmed(line.substr(eq + 1)));  // the first value of a key stays
    }
    auto value = [&](const char* key) -> std::optional<std::string> {
        const auto it = keys.find(key);
        if (it == keys.end()) return std::nullopt;
        return it->second;
    };
    // An entry without a Type is accepted; one that names a type other than Application is not.
    if (const auto type = value("Type"); type && *type != "Application") return std::nullopt;
    // A missing key compares unequal to "true", so absence means visible.
    if (value("NoDisplay") == "true" || value("Hidden") == "true") return std::nullopt;
    const auto exec = value("Exec");
    if (!exec || exec->empty()) return std::nullopt;
    const auto name = appIdFromExec(*exec);
    if (!name || name->empty()) return std::nullopt;
    const std::string id = trimmed(lastSegment(*name, '/'));
    // The id must start with an ASCII letter or digit and be at most 121 characters long, with no
    // blanks or slashes. It is static so that the expression is compiled once and not for every
    // entry.
    static const std::regex pattern("^[A-Za-z0-9][A-Za-z0-9_.+-]{0,120}$");
    if (!std::regex_match(id, pattern)) return std::nullopt;

    InstalledApp app;
    app.id = id;
    const auto shown = value("Name");
    app.name = shown && !trimmed(*shown).empty() ? *shown : id;
    app.detail = id;
    // The icon is read along with the entry, so loadIcon can answer from the record. A missing or
    // oversized icon leaves none and does not drop the application.
    if (const auto icon = value("Icon")) app.iconBytes = readLinuxIcon(*icon, icons);
    // Entries below the home folder belong to the user. The added "/" keeps "/home/ann" from
    // matching "/home/anna/...". Without a known home, every entry counts as a system one.
    app.systemApp = !(home && startsWith(file, *home + "/"));
    return app;
}

// Splits a command line at blanks, honouring both kinds of quotes and the backslash: "/opt/My
// App/run" in quotes followed by --new gives the two words /opt/My App/run and --new. An unclosed
// quote runs to the end of the text, and a lone backslash at the end is dropped.
std::vector<std::string> InstalledAppDiscovery::splitExecLine(const std::string& exec) {
    const QString text = QString::fromStdString(exec);
    std::vector<std::string> words;
    QString word;
    // A null character means "outside quotes"; otherwise it holds the mark that has to close the
    // quoted part, so a ' inside "..." is plain text.
    QChar quote;
    bool escaped = false;
    for (const QChar c : text) {
        // Tested before anything else, so an escaped quote, blank or backslash is taken literally,
        // inside quotes as well as outside.
        if (escaped) {
            word += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c.isSpace()) {
            // Runs of blanks make no empty words, and neither does an empty pair of quotes.
            if (!word.isEmpty()) words.push_back(word.toStdString());
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to end it.
    if (!word.isEmpty()) words.push_back(word.toStdString());
    return words;
}

std::string InstalledAppDiscovery::execBaseName(const std::string& word) { return trimmed(lastSegment(word, '/')); }

// Gives the installed variants of a browser one common id: "/usr/bin/google-chrome-stable" becomes
// "chrome". Lookup ignores case, but a name not in the table comes back with its path removed and
// its case unchanged, so "/opt/Foo" gives "Foo".
std::string InstalledAppDiscovery::browserAlias(const std::string& word) {
    static const std::map<std::string, std::string> aliases{
        {"google-chrome", "chrome"},          {"google-chrome-stable", "chrome"},   {"google-chrome-beta", "chrome"},
        {"google-chrome-unstable", "chrome"}, {"chromium-browser", "chromium"},     {"brave-browser", "brave"},
        {"brave-browser-stable", "brave"},    {"brave-browser-beta", "brave"},      {"brave-browser-nightly", "brave"},
        {"microsoft-edge", "msedge"},         {"microsoft-edge-stable", "msedge"},  {"microsoft-edge-beta", "msedge"},
        {"microsoft-edge-dev", "msedge"},
    };
    const std::string base = execBaseName(word);
    const auto it = aliases.find(lowerCased(base));
    return it == aliases.end() ? base : it->second;
}

namespace {

// The options of "flatpak run" that take a value, which may come as the next word ("--branch stable")
// instead of after "=".
bool flatpakOptionTakesValue(const std::string& word) {
    static const std::set<std::string> withValue{
        "--arch",           "--branch",          "--commit",           "--runtime",
        "--runtime-version", "--runtime-commit", "--cwd",              "--app-path",
        "--usr-path",       "--instance-id-fd",  "--parent-pid",       "--installation",
        "--share",          "--unshare",         "--socket",           "--nosocket",
        "--device",         "--nodevice",        "--allow",            "--disallow",
        "--filesystem",     "--nofilesystem",    "--add-policy",       "--remove-policy",
        "--env",            "--env-fd",          "--unset-env",        "--own-name",
        "--talk-name",      "--no-talk-name",    "--system-own-name",  "--system-talk-name",
        "--system-no-talk-name", "--persist",    "--usb",              "--nousb",
        "--usb-list",       "--usb-list-file",
    };
    return withValue.count(word) > 0;
}

}  // namespace

std::optional<std::string> InstalledAppDiscovery::flatpakAppName(const std::vector<std::string>& words) {
    // The application is the first word after "run" and its options; what follows it is the
    // application's own arguments (file and URL forwarding, "@@u" markers).
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // An explicit command names the program that really runs, so it wins over the application
        // id that follows: "--command=foo org.example.App" gives "foo". The 10 is the length of
        // "--command=".
        if (startsWith(word, "--command=")) return word.substr(10);
        if (word == "--command" && i + 1 < words.size()) return words[i + 1];
        // Matches the bare option only. "--branch stable" consumes two words here, while
        // "--branch=stable" is not in the set and is passed over as a single word by the next
        // test. Without this step, "stable" would be taken for the application.
        if (flatpakOptionTakesValue(word)) {
            ++i;  // its value is the next word
            continue;
        }
        if (startsWith(word, "-")) continue;
        // Reduces the reverse-domain id to its last part: "org.mozilla.firefox" gives "firefox".
        return lastSegment(word, '.');
    }
    return std::nullopt;
}

// Takes the first word that is not an option and keeps what follows its last dot, so "firefox"
// stays as it is and "suite.writer" gives "writer".
std::optional<std::string> InstalledAppDiscovery::snapAppName(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (!startsWith(word, "-")) return lastSegment(word, '.');
    return std::nullopt;
}

// Finds the program a command line really starts, looking past env, its assignments, options and
// the flatpak and snap launchers. "env A=1 /usr/bin/foo %U" loses "%U", skips "env" and "A=1", and
// gives "foo". None means no program word was left.
std::optional<std::string> InstalledAppDiscovery::appIdFromExec(const std::string& exec) {
    std::vector<std::string> words;
    // Words containing "%" are field codes such as %u or %F, which the desktop replaces with files
    // or links at launch; they say nothing about the program.
    for (std::string& word : splitExecLine(exec))
        if (!word.empty() && word.find('%') == std::string::npos) words.push_back(std::move(word));
    if (words.empty()) return std::nullopt;
    std::size_t at = 0;
    // "env" (also by its path) and its assignments come before the program.
    if (execBaseName(words[0]) == "env") {
        ++at;
        while (at < words.size() && words[at].find('=') != std::string::npos) ++at;
    }
    while (at < words.size() && startsWith(words[at], "-")) ++at;
    if (at >= words.size()) return std::nullopt;
    const std::string base = execBaseName(words[at]);
    const bool run = at + 1 < words.size() && words[at + 1] == "run";
    // When the program is the last word, at + 2 lies beyond the end of the vector; the min() keeps
    // the range valid and empty.
    const std::vector<std::string> afterRun(words.begin() + std::min(words.size(), at + 2), words.end());
    // When no application name can be found after "run", control reaches the last line and the
    // launcher's own name becomes the id.
    if (base == "flatpak" && run) {
        if (auto name = flatpakAppName(afterRun); name && !name->empty()) return browserAlias(*name);
    } else if (base == "snap" && run) {
        if (auto name = snapAppName(afterRun); name && !name->empty()) return browserAlias(*name);
    }
    return browserAlias(words[at]);
}

// An icon value is either a theme name or a path, told apart by a slash. A name is looked up in
// the index, ignoring case; a path has to lead to an existing file with an accepted image
// extension.
std::optional<std::string> InstalledAppDiscovery::resolveLinuxIconFile(const std::string& icon, const IconIndex& icons) {
    const std::string value = trimmed(icon);
    if (value.empty()) return std::nullopt;
    if (value.find('/') == std::string::npos) {
        const auto it = icons.find(lowerCased(value));
        if (it == icons.end()) return std::nullopt;
        return it->second;
    }
    if (QFileInfo(QString::fromStdString(value)).isFile() && isImageFile(value)) return value;
    return std::nullopt;
}

std::optional<QByteArray> InstalledAppDiscovery::readLinuxIcon(const std::string& icon, const IconIndex& icons) {
    const auto file = resolveLinuxIconFile(icon, icons);
    if (!file) return std::nullopt;
    QFile input(QString::fromStdString(*file));
    // Asked of the file system before opening, so an empty or oversized file is turned away
    // without being read.
    const qint64 size = input.size();
    if (size < 1 || size > kMaxLinuxIconBytes) return std::nullopt;
    if (!input.open(QIODevice::ReadOnly)) return std::nullopt;
    // The file can grow after its size was taken, so the read has its own bound. The extra byte
    // shows when the limit of 1048576 was passed, and such an icon is dropped, not cut short.
    QByteArray bytes = input.read(kMaxLinuxIconBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxLinuxIconBytes) return std::nullopt;
    return bytes;
}

}  // namespace zelvo
