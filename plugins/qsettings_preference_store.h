// The preference store on a QSettings INI file (one file per user). Values are stored with their
// type, so a key written as a bool never reads back as a string.
#pragma once

#include <QSettings>
#include <functional>
#include <memory>

#include "engine/platform/preference_store.h"

namespace zelvo {

// A file that is there but is not a regular file (a named pipe, say) is refused with PlatformError
// before anything opens it.
class QSettingsPreferenceStore : public PreferenceStore {
public:
    // The file to use; the default is the user's own settings file of the program.
    explicit QSettingsPreferenceStore(const QString& filePath);
    static QString defaultFilePath();

    std::optional<std::string> getString(const std::string& key) const override;
    std::optional<bool> getBool(const std::string& key) const override;
    std::optional<std::int64_t> getInt(const std::string& key) const override;
    std::optional<double> getDouble(const std::string& key) const override;
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const override;
    bool contains(const std::string& key) const override;

    bool setString(const std::string& key, const std::string& value) override;
    bool setBool(const std::string& key, bool value) override;
    bool setInt(const std::string& key, std::int64_t value) override;
    bool setDouble(const std::string& key, double value) override;
    bool setStringList(const std::string& key, const std::vector<std::string>& value) override;
    bool remove(const std::string& key) override;

private:
    // Stored as "<type>:<payload>" under the key, since INI files lose types.
    std::optional<QString> typed(const std::string& key, const char* type) const;
    bool store(const std::string& key, const char* type, const QString& payload);
    // Applies one change on its own QSettings object and syncs it: a QSettings keeps the first error it
    // met, so a long-lived one's status says nothing about this change. Objects on one path share their
    // data in the process, so settings_ reads see the change.
    bool commit(const std::function<void(QSettings&)>& change);

    QString filePath_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace zelvo
