/*
 * Keeps a suite's key-value settings as one JSON object in a file inside the app group's
 * container. Reading goes through a snapshot, which parses the file once and then answers typed
 * lookups from memory; a missing key or an unsuitable type gives false or zero. Each setter and
 * the removal reread the file, change one key and write the whole object back, so a snapshot taken
 * earlier keeps its old values.
 */
#include "macos/system/app_group/shared_defaults.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include "engine/core/errors.h"
#include "macos/system/app_group/app_group_containers.h"
#include "macos/system/core/private_folder.h"

namespace zelvo::system {
namespace {
using Json = nlohmann::json;

// The extensions write a handful of keys; anything bigger is not a defaults file.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// Opened without waiting (a pipe put in its place never blocks the caller) and read only when it is
// a regular file.
Json readFile(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, which then
    // reads as an empty object.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return Json::object();
    struct stat st {};
    std::string text;
    // The checks use the open descriptor, so they describe the very file that is read below, even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes) {
        text.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
        // Drops the zero-filled tail when the file ended early or a read failed.
        text.resize(done);
    }
    ::close(fd);
    // With exceptions off, malformed or empty text gives a discarded value, which is not an
    // object. Callers therefore always get an object, as the keyed writes and erase need.
    Json root = Json::parse(text, nullptr, false);
    return root.is_object() ? root : Json::object();
}

void writeFile(const std::string& path, const Json& root) {
    const QString name = QString::fromStdString(path);
    makePrivateFolder(QFileInfo(name).absolutePath().toStdString());
    // The data goes to a temporary file that replaces the target only on commit, so a failed write
    // leaves the old contents in place.
    QSaveFile file(name);
    const std::string text = root.dump();
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        throw StateError("cannot write the shared defaults " + path);
}

// The pointer refers into `root` and is valid only while that object lives unchanged.
const Json* lookup(const Json& root, const std::string& key) {
    auto it = root.find(key);
    return it == root.end() ? nullptr : &*it;
}

template <class F>
void update(const std::string& path, F change) {
    Json root = readFile(path);
    change(root);
    writeFile(path, root);
}
}  // namespace

struct SharedDefaults::Snapshot::Values {
    Json root;
};

SharedDefaults::Snapshot SharedDefaults::snapshot() const {
    return Snapshot(std::make_shared<const Snapshot::Values>(Snapshot::Values{readFile(filePath_)}));
}

std::optional<SharedDefaults> SharedDefaults::open(const AppGroupContainers& containers, const std::string& suite) {
    auto container = containers.containerPath(suite);
    if (!container) return std::nullopt;
    // The file itself may not exist yet; it then reads as empty until the first write creates it.
    return SharedDefaults(QDir(QString::fromStdString(*container)).filePath("shared-defaults.json").toStdString());
}

bool SharedDefaults::Snapshot::boolValue(const std::string& key) const {
    const Json* v = lookup(values_->root, key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    // Any non-zero number counts as true, so 0.5 gives true, while the string "true" gives false.
    if (v->is_number()) return v->get<double>() != 0.0;
    return false;
}

std::int64_t SharedDefaults::Snapshot::integerValue(const std::string& key) const {
    const Json* v = lookup(values_->root, key);
    if (!v) return 0;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    // Must come before the integer test, which also accepts unsigned values. 18446744073709551615
    // is clamped to the maximum instead of wrapping to -1.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u > std::uint64_t(kMax) ? kMax : std::int64_t(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (std::isnan(d)) return 0;
        // The bound is 2^63, since the largest int64 has no exact double. Converting an
        // out-of-range double is undefined, so 1e19 is clamped here; 2.9 passes and is truncated
        // to 2.
        if (d >= 9.2233720368547758e18) return kMax;
        if (d <= -9.2233720368547758e18) return kMin;
        return std::int64_t(d);
    }
    return 0;
}

double SharedDefaults::Snapshot::doubleValue(const std::string& key) const {
    const Json* v = lookup(values_->root, key);
    if (!v) return 0.0;
    if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
    if (v->is_number()) return v->get<double>();
    return 0.0;
}

void SharedDefaults::setBool(const std::string& key, bool value) {
    update(filePath_, [&](Json& root) { root[key] = value; });
}
void SharedDefaults::setInteger(const std::string& key, std::int64_t value) {
    update(filePath_, [&](Json& root) { root[key] = value; });
}
void SharedDefaults::setDouble(const std::string& key, double value) {
    // JSON has no NaN or infinity: the library writes them as null, which doubleValue later reads
    // as 0.0.
    update(filePath_, [&](Json& root) { root[key] = value; });
}
void SharedDefaults::remove(const std::string& key) {
    // Erasing an absent key changes nothing, but the file is still rewritten.
    update(filePath_, [&](Json& root) { root.erase(key); });
}

}  // namespace zelvo::system
