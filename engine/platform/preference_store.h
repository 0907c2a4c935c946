// The key-value preference store (one file per user). Values keep their type: reading a key as
// another type gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<std::string> getString(const std::string& key) const = 0;
    virtual std::optional<bool> getBool(const std::string& key) const = 0;
    virtual std::optional<std::int64_t> getInt(const std::string& key) const = 0;
    virtual std::optional<double> getDouble(const std::string& key) const = 0;
    virtual std::optional<std::vector<std::string>> getStringList(const std::string& key) const = 0;
    virtual bool contains(const std::string& key) const = 0;

    // Writes are durable when the call returns true.
    virtual bool setString(const std::string& key, const std::string& value) = 0;
    virtual bool setBool(const std::string& key, bool value) = 0;
    virtual bool setInt(const std::string& key, std::int64_t value) = 0;
    virtual bool setDouble(const std::string& key, double value) = 0;
    virtual bool setStringList(const std::string& key, const std::vector<std::string>& value) = 0;
    virtual bool remove(const std::string& key) = 0;
};

}  // namespace zelvo
