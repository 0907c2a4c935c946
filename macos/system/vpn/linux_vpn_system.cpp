/*
 * Simulates the system VPN: configurations live in a private JSON file, while tunnel states are
 * kept only in memory, in sessions_, and moved on by timers. loadAll(), load() and save() do their
 * file work within the call and post just the completion to the main thread. save() reads the
 * whole list, changes it and writes all of it back, and readAll() skips the parse while the file's
 * stamp is unchanged. Starting and stopping both go through moveTo(), which sets a passing state
 * at once and the final one after a delay.
 */
#include "macos/system/vpn/linux_vpn_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "engine/async/main_thread.h"
#include "engine/channels/standard_message_codec.h"
#include "macos/system/core/private_folder.h"
#include "macos/system/vpn/tunnel_provider_protocol.h"

namespace zelvo::system {
namespace {
using Json = nlohmann::ordered_json;

constexpr const char* kDomain = "VpnSystem";
// Far above any real set of configurations; a larger file is not ours.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Depends on the numeric order of the status values: everything from connecting to disconnecting
// counts as active, so a new value placed between them would too.
bool isActive(VpnStatus s) { return s >= vpn_status::connecting && s <= vpn_status::disconnecting; }

// Takes the error number as an argument because a close() or unlink() made before the report can
// overwrite errno.
SystemError fileError(const std::string& what, int error) {
    return SystemError::withDescription(kDomain, 3, what + ": " + std::strerror(error));
}

// The reason becomes part of the error handed to callers, so pass a position or a kind of problem,
// not content from the file.
SystemError badFile(const std::string& why) {
    return SystemError::withDescription(kDomain, 4, "The saved VPN configurations are unreadable: " + why);
}

// The "type" word is what protocolFromJson() uses to pick the class again. A protocol that is not
// a TunnelProviderProtocol keeps only its server address.
Json protocolToJson(const VpnProtocol& protocol) {
    Json out;
    out["serverAddress"] = protocol.serverAddress;
    if (auto* tunnel = dynamic_cast<const TunnelProviderProtocol*>(&protocol)) {
        out["type"] = "tunnelProvider";
        out["providerBundleIdentifier"] = tunnel->providerBundleIdentifier;
        out["includeAllNetworks"] = tunnel->includeAllNetworks;
        out["excludeLocalNetworks"] = tunnel->excludeLocalNetworks;
        // The codec keeps every value's exact type across a save and a load.
        ByteBuffer bytes = StandardMessageCodec::encode(EncodableValue(tunnel->providerConfiguration));
        out["providerConfiguration"] =
            QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64().toStdString();
    } else {
        out["type"] = "other";
    }
    return out;
}

// A missing key or a value of the wrong type throws a JSON exception here, which readAll() turns
// into a badFile() error.
std::shared_ptr<VpnProtocol> protocolFromJson(const Json& in) {
    const std::string type = in.at("type").get<std::string>();
    std::shared_ptr<VpnProtocol> protocol;
    if (type == "tunnelProvider") {
        auto tunnel = std::make_shared<TunnelProviderProtocol>();
        tunnel->providerBundleIdentifier = in.at("providerBundleIdentifier").get<std::string>();
        tunnel->includeAllNetworks = in.at("includeAllNetworks").get<bool>();
        tunnel->excludeLocalNetworks = in.at("excludeLocalNetworks").get<bool>();
        const std::string encoded = in.at("providerConfiguration").get<std::string>();
        // Without the abort flag Qt skips characters outside the base64 alphabet, and a damaged
        // value would decode to different bytes instead of failing.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(encoded),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw badFile("provider configuration is not base64");
        const QByteArray& raw = *decoded;
        EncodableValue value = StandardMessageCodec::decode(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.constData()), std::size_t(raw.size())));
        const EncodableMap* map = value.asMap();
        if (!map) throw badFile("provider configuration is not a map");
        tunnel->providerConfiguration = *map;
        protocol = tunnel;
    } else if (type == "other") {
        protocol = std::make_shared<VpnProtocol>();
    } else {
        throw badFile("unknown protocol type");
    }
    protocol->serverAddress = in.at("serverAddress").get<std::string>();
    return protocol;
}

Json configurationToJson(const VpnConfiguration& c) {
    Json out;
    out["identifier"] = c.identifier;
    // The name written here must be one of the words configurationFromJson() compares with, or the
    // saved file could not be loaded again.
    out["kind"] = vpnManagerKindName(c.kind);
    out["localizedDescription"] = c.localizedDescription;
    out["enabled"] = c.enabled;
    out["protocol"] = c.protocolConfiguration ? protocolToJson(*c.protocolConfiguration) : Json(nullptr);
    // No rules are stored as null and an empty list as [], so the two remain distinct after a
    // load.
    if (c.appRules) {
        Json rules = Json::array();
        for (const AppRule& rule : *c.appRules)
            rules.push_back({{"signingIdentifier", rule.signingIdentifier}, {"designatedRequirement", rule.designatedRequirement}});
        out["appRules"] = std::move(rules);
    } else {
        out["appRules"] = nullptr;
    }
    return out;
}

// Any defect throws, which fails the whole load. Skipping a bad entry instead would let the next
// save() erase it from the file.
VpnConfiguration configurationFromJson(const Json& in) {
    VpnConfiguration c;
    c.identifier = in.at("identifier").get<std::string>();
    if (c.identifier.empty()) throw badFile("a configuration has no identifier");
    const std::string kind = in.at("kind").get<std::string>();
    if (kind == "tunnelProvider") c.kind = VpnManagerKind::tunnelProvider;
    else if (kind == "transparentProxy") c.kind = VpnManagerKind::transparentProxy;
    else throw badFile("unknown manager kind");
    c.localizedDescription = in.at("localizedDescription").get<std::string>();
    c.enabled = in.at("enabled").get<bool>();
    if (!in.at("protocol").is_null()) c.protocolConfiguration = protocolFromJson(in.at("protocol"));
    if (!in.at("appRules").is_null()) {
        std::vector<AppRule> rules;
        for (const Json& rule : in.at("appRules"))
            rules.push_back({rule.at("signingIdentifier").get<std::string>(), rule.at("designatedRequirement").get<std::string>()});
        c.appRules = std::move(rules);
    }
    return c;
}

// Copies whose protocols are their own: a caller may change what it loaded without touching the
// copy kept from the last parse.
std::vector<VpnConfiguration> ownCopies(const std::vector<VpnConfiguration>& configurations) {
    // Copying the vector copies only the protocol pointers, hence the clone for each one that is
    // set.
    std::vector<VpnConfiguration> out = configurations;
    for (auto& c : out)
        if (c.protocolConfiguration) c.protocolConfiguration = c.protocolConfiguration->clone();
    return out;
}

// Joins both parts into one comparable number: 2 s and 5 ns give 2000000005. Signed 64 bits cover
// about 292 years either side of 1970.
std::int64_t nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

template <class F>
void deliver(F call) {
    detail::postToMainThread(std::move(call));
}
}  // namespace

LinuxVpnSystem::LinuxVpnSystem(std::string filePath, std::shared_ptr<Scheduler> scheduler,
                               std::chrono::milliseconds connectDelay, std::chrono::milliseconds disconnectDelay)
    : filePath_(std::move(filePath)), scheduler_(std::move(scheduler)), connectDelay_(connectDelay),
      disconnectDelay_(disconnectDelay) {}

// The timers' callbacks use this object, so pending ones are cancelled before it goes.
LinuxVpnSystem::~LinuxVpnSystem() {
    for (auto& [id, session] : sessions_)
        if (session.timer) scheduler_->cancel(session.timer);
}

std::string LinuxVpnSystem::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath("vpn-configurations.json")
        .toStdString();
}

// Returns every saved configuration, or throws SystemError. Although const, it updates the cached
// list and its stamp. The protocols in the result belong to the caller alone, whether they come
// from the cache or from a fresh parse.
std::vector<VpnConfiguration> LinuxVpnSystem::readAll() const {
    const QByteArray path = QByteArray::fromStdString(filePath_);
    // Opened without waiting: a pipe or a device put in the file's place must never block the main
    // thread. Only a regular file is read.
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // No file yet means nothing has been saved, which is an empty list and not an error. A
        // symbolic link as the last part of the path fails to open because of O_NOFOLLOW and is
        // reported.
        if (errno == ENOENT) return {};
        throw fileError("Cannot open the saved VPN configurations", errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        throw fileError("Cannot read the saved VPN configurations", e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw badFile("not a regular file");
    }
    // A file left readable by others (an older copy, a restore) is made private again.
    if ((st.st_mode & 077) != 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::fstat(fd, &st);
    }
    // Taken after the mode was corrected, since fchmod() changes the ctime; a stamp from before it
    // would not match on the next call. writeAll() renames a new file into place, which normally
    // changes the inode and times and so forces a new parse.
    const FileStamp stamp{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    if (parsedStamp_ == stamp) {
        ::close(fd);
        return ownCopies(parsed_);
    }
    // The old list is dropped before the new file is read, so a failure below cannot leave it
    // behind as if it were current.
    parsedStamp_.reset();
    parsed_.clear();
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        throw badFile("the file is too large");
    }
    std::string text(std::size_t(st.st_size), '\0');
    std::size_t done = 0;
    // One read() may return less than was asked for, so it repeats from the bytes done so far; an
    // interrupted call is simply tried again.
    while (done < text.size()) {
        ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    // Cuts the buffer to what was read: if the file shrank after fstat(), the parser does not see
    // the unused zero bytes.
    text.resize(done);
    ++fileParses_;
    try {
        Json root = Json::parse(text);
        std::vector<VpnConfiguration> out;
        for (const Json& item : root.at("configurations")) out.push_back(configurationFromJson(item));
        // The cache gets clones and the caller the originals, so changing one does not affect the
        // other.
        parsed_ = ownCopies(out);
        // Set last, so that a stamp exists only for a list that was parsed completely.
        parsedStamp_ = stamp;
        return out;
    } catch (const SystemError&) {
        // Errors the helpers made with badFile() already say what is wrong and keep their text.
        throw;
    } catch (const Json::parse_error& e) {
        // The parser's own text quotes what it last read, which may be part of a tunnel
        // configuration: only the position goes into the error.
        throw badFile("the file is not valid JSON (byte " + std::to_string(e.byte) + ")");
    } catch (const Json::exception& e) {
        throw badFile("the file has an unexpected shape (JSON error " + std::to_string(e.id) + ")");
    } catch (const FormatError& e) {
        // The codec's messages name a position and a type, never the content.
        throw badFile(e.message());
    } catch (const std::exception&) {
        throw badFile("the file could not be read");
    }
}

// Replaces the whole file: fill a temporary one, sync, close, then rename. If a step fails, the
// old file stays as it was, the temporary one is unlinked and SystemError is thrown.
void LinuxVpnSystem::writeAll(const std::vector<VpnConfiguration>& configurations) const {
    Json root;
    root["version"] = 1;
    root["configurations"] = Json::array();
    for (const auto& c : configurations) root["configurations"].push_back(configurationToJson(c));
    // The text is complete before the disk is touched, so a configuration that cannot be encoded
    // throws without leaving a temporary file.
    const std::string text = root.dump(2) + "\n";

    const QString dir = QFileInfo(QString::fromStdString(filePath_)).absolutePath();
    if (int error = makePrivateFolder(dir.toStdString()))
        throw fileError("Cannot create the folder of the VPN configurations", error);
    // Written to a private temporary file and renamed over the old one, so a reader never sees half a
    // file and the credentials are never readable by others, not even for a moment.
    std::string tmp = filePath_ + ".XXXXXX";
    // mkstemp() replaces the six X characters in tmp with the name it chose. The file lies beside
    // the target because rename() works only within one file system.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) throw fileError("Cannot save the VPN configurations", errno);
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += std::size_t(n);
    }
    // Saved at once, because the calls below can change errno. Each later step records its error
    // only while ok still holds, so the first failure is the one reported.
    int error = ok ? 0 : errno;
    // Without the sync before the rename, a crash could leave the new name on a file whose data
    // had not reached the disk.
    if (ok && ::fsync(fd) != 0) ok = false, error = errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(tmp.c_str(), filePath_.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(tmp.c_str());
        throw fileError("Cannot save the VPN configurations", error ? error : EIO);
    }
}

// The completion gets either a list or an error, never both. When no configuration has this kind,
// or there is no file, the list is present but empty.
void LinuxVpnSystem::loadAll(VpnManagerKind kind, LoadAllCompletion completion) {
    std::optional<std::vector<VpnConfiguration>> list;
    std::optional<SystemError> error;
    try {
        list.emplace();
        for (auto& c : readAll())
            if (c.kind == kind) list->push_back(std::move(c));
    } catch (const SystemError& e) {
        list.reset();
        error = e;
    }
    deliver([completion = std::move(completion), list = std::move(list), error = std::move(error)]() mutable {
        completion(std::move(list), std::move(error));
    });
}

// Replaces the configuration with the same identifier or appends it, so an identifier not found in
// the file is added as given. The list is read first: a file that cannot be read ends the save
// before anything is overwritten. The completion gets the identifier, or an empty string with the
// error.
void LinuxVpnSystem::save(VpnConfiguration configuration, SaveCompletion completion) {
    std::optional<SystemError> error;
    std::string id = configuration.identifier;
    try {
        auto all = readAll();
        // An empty identifier marks a new configuration, which gets an upper-case UUID without
        // braces.
        if (id.empty()) id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        configuration.identifier = id;
        bool replaced = false;
        // Copies instead of moving, since the loop goes on and would replace a second entry with
        // the same identifier too. The move below happens only when nothing was replaced.
        for (auto& c : all)
            if (c.identifier == id) c = configuration, replaced = true;
        if (!replaced) all.push_back(std::move(configuration));
        writeAll(all);
    } catch (const SystemError& e) {
        error = e;
    } catch (const std::exception& e) {
        // An unencodable provider configuration.
        error = SystemError::withDescription(kDomain, 5, std::string("The VPN configuration cannot be saved: ") + e.what());
    }
    deliver([completion = std::move(completion), id, error = std::move(error)]() mutable {
        completion(error ? std::string() : id, std::move(error));
    });
}

// Reports a missing identifier as an error and not as an empty result. If the file holds the
// identifier twice, the last entry is the one returned.
void LinuxVpnSystem::load(const std::string& identifier, LoadCompletion completion) {
    std::optional<VpnConfiguration> found;
    std::optional<SystemError> error;
    try {
        for (auto& c : readAll())
            if (c.identifier == identifier) found = std::move(c);
        if (!found) error = SystemError::withDescription(kDomain, 2, "The VPN configuration does not exist");
    } catch (const SystemError& e) {
        error = e;
    }
    deliver([completion = std::move(completion), found = std::move(found), error = std::move(error)]() mutable {
        completion(std::move(found), std::move(error));
    });
}

// A session in memory answers first, without a look at the file, so it still counts after its
// configuration has gone from there. If the file cannot be read, the answer is invalid; nothing is
// thrown for that.
VpnStatus LinuxVpnSystem::status(const std::string& identifier) {
    auto it = sessions_.find(identifier);
    if (it != sessions_.end()) return it->second.status;
    // A saved configuration that never ran is disconnected; an unknown one invalid.
    try {
        for (const auto& c : readAll())
            if (c.identifier == identifier) return vpn_status::disconnected;
    } catch (const SystemError&) {
    }
    return vpn_status::invalid;
}

// Has no completion, so an unreadable file and an unknown or disabled configuration are thrown
// straight to the caller.
void LinuxVpnSystem::startTunnel(const std::string& identifier) {
    std::optional<VpnConfiguration> found;
    for (auto& c : readAll())
        if (c.identifier == identifier) found = std::move(c);
    if (!found) throw SystemError::withDescription(kDomain, 2, "The VPN configuration does not exist");
    if (!found->enabled) throw SystemError::withDescription(kDomain, 6, "The VPN configuration is disabled");
    const VpnStatus current = status(identifier);
    // Disconnecting is left out on purpose of the check: a start during a stop goes on to
    // moveTo(), which cancels the pending disconnect.
    if (current == vpn_status::connecting || current == vpn_status::connected || current == vpn_status::reasserting) return;
    moveTo(identifier, vpn_status::connecting, vpn_status::connected, connectDelay_);
}

void LinuxVpnSystem::stopTunnel(const std::string& identifier) {
    auto it = sessions_.find(identifier);
    // Connecting is active too, so a stop can interrupt a start; its timer is cancelled and
    // connected is never reached.
    if (it == sessions_.end() || !isActive(it->second.status)) return;
    moveTo(identifier, vpn_status::disconnecting, vpn_status::disconnected, disconnectDelay_);
}

// Keeps at most one pending timer for each identifier, with 0 meaning none. A start sets
// connecting and plans connected; a stop before connectDelay_ has passed cancels that, sets
// disconnecting and plans disconnected.
void LinuxVpnSystem::moveTo(const std::string& identifier, VpnStatus now, VpnStatus later, std::chrono::milliseconds delay) {
    Session& session = sessions_[identifier];
    if (session.timer) scheduler_->cancel(session.timer);
    session.status = now;
    // The identifier is captured by value and the session looked up again when the timer fires, as
    // the caller's string may be gone by then. The weak pointer makes a callback that runs after
    // destruction return before it touches the object.
    session.timer = scheduler_->schedule(delay, [this, alive = std::weak_ptr<bool>(alive_), identifier, later] {
        if (alive.expired()) return;
        Session& s = sessions_[identifier];
        s.status = later;
        s.timer = 0;
    });
}

}  // namespace zelvo::system
