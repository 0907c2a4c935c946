#include "plugins/qsettings_preference_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include "engine/core/errors.h"
#include "engine/core/settings.h"

namespace zelvo {
namespace {
// QSettings treats "/" in keys as groups and some characters specially; keep keys flat and exact.
QString encodeKey(const std::string& key) {
    return QString::fromLatin1(QByteArray::fromStdString(key).toPercentEncoding("", "/\\"));
}
}  // namespace

namespace {

// Checked before QSettings opens the file: a named pipe in its place would hold the program for ever.
const QString& checkedPreferenceFile(const QString& filePath) {
    try {
        refuseUnlessRegularFile(QFile::encodeName(filePath).toStdString(), "preference file");
    } catch (const FormatError& e) {
        throw PlatformError("preference_store_error", e.message());
    }
    return filePath;
}

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    kOwnerOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeUser;

// The file holds the account's e-mail among other things: only its owner may read it, and its folder
// is the owner's alone. An older file or folder that others could read is narrowed as well.
void keepToOwner(const QString& path, QFileDevice::Permissions permissions) {
    if (QFileInfo::exists(path) && QFile::permissions(path) != permissions) QFile::setPermissions(path, permissions);
}

}  // namespace

QSettingsPreferenceStore::QSettingsPreferenceStore(const QString& filePath)
    : filePath_(checkedPreferenceFile(filePath)), settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    const QString folder = QFileInfo(filePath).absolutePath();
    QDir().mkpath(folder);
    keepToOwner(folder, kOwnerOnlyFolder);
    keepToOwner(filePath_, kOwnerOnlyFile);
}

QString QSettingsPreferenceStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/preferences.ini";
}

std::optional<QString> QSettingsPreferenceStore::typed(const std::string& key, const char* type) const {
    const QVariant v = settings_->value(encodeKey(key));
    if (!v.isValid()) return std::nullopt;
    const QString text = v.toString();
    const QString prefix = QString::fromLatin1(type) + ":";
    if (!text.startsWith(prefix)) return std::nullopt;
    return text.mid(prefix.size());
}

bool QSettingsPreferenceStore::commit(const std::function<void(QSettings&)>& change) {
    QSettings settings(filePath_, QSettings::IniFormat);
    change(settings);
    settings.sync();
    bool landed = settings.status() == QSettings::NoError;
    if (!landed) {
        // A line of the file that does not parse also counts as an error, and the first error hides the
        // write's own. A change that did not land is still pending in the shared data, so a fresh
        // object's sync writes it again: that object is clean only if the change is on disk.
        QSettings check(filePath_, QSettings::IniFormat);
        check.sync();
        landed = check.status() == QSettings::NoError;
    }
    // A new file (or folder) gets the umask's mode; it is narrowed at once.
    keepToOwner(QFileInfo(filePath_).absolutePath(), kOwnerOnlyFolder);
    keepToOwner(filePath_, kOwnerOnlyFile);
    return landed;
}

bool QSettingsPreferenceStore::store(const std::string& key, const char* type, const QString& payload) {
    const QString text = QString::fromLatin1(type) + ":" + payload;
    return commit([&](QSettings& settings) { settings.setValue(encodeKey(key), text); });
}

std::optional<std::string> QSettingsPreferenceStore::getString(const std::string& key) const {
    auto v = typed(key, "s");
    if (!v) return std::nullopt;
    return v->toStdString();
}

std::optional<bool> QSettingsPreferenceStore::getBool(const std::string& key) const {
    auto v = typed(key, "b");
    if (!v) return std::nullopt;
    if (*v == "true") return true;
    if (*v == "false") return false;
    return std::nullopt;
}

std::optional<std::int64_t> QSettingsPreferenceStore::getInt(const std::string& key) const {
    auto v = typed(key, "i");
    if (!v) return std::nullopt;
    bool ok = false;
    const qlonglong n = v->toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<double> QSettingsPreferenceStore::getDouble(const std::string& key) const {
    auto v = typed(key, "d");
    if (!v) return std::nullopt;
    bool ok = false;
    const double n = v->toDouble(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<std::vector<std::string>> QSettingsPreferenceStore::getStringList(const std::string& key) const {
    auto v = typed(key, "l");
    if (!v) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(v->toUtf8());
    if (!doc.isArray()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : doc.array()) {
        if (!item.isString()) return std::nullopt;
        out.push_back(item.toString().toStdString());
    }
    return out;
}

bool QSettingsPreferenceStore::contains(const std::string& key) const { return settings_->contains(encodeKey(key)); }

bool QSettingsPreferenceStore::setString(const std::string& key, const std::string& value) {
    return store(key, "s", QString::fromStdString(value));
}

bool QSettingsPreferenceStore::setBool(const std::string& key, bool value) {
    return store(key, "b", value ? "true" : "false");
}

bool QSettingsPreferenceStore::setInt(const std::string& key, std::int64_t value) {
    return store(key, "i", QString::number(static_cast<qlonglong>(value)));
}

bool QSettingsPreferenceStore::setDouble(const std::string& key, double value) {
    return store(key, "d", QString::number(value, 'g', 17));
}

bool QSettingsPreferenceStore::setStringList(const std::string& key, const std::vector<std::string>& value) {
    QJsonArray array;
    for (const auto& s : value) array.append(QString::fromStdString(s));
    return store(key, "l", QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

bool QSettingsPreferenceStore::remove(const std::string& key) {
    return commit([&](QSettings& settings) { settings.remove(encodeKey(key)); });
}

}  // namespace zelvo
