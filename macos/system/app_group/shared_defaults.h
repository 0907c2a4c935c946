// The shared defaults of an app-group suite: a small typed key-value file in the group's container,
// written by the extensions and read by the program. Reads never fail: an absent key, an unreadable
// file, a file that is not a regular file (never waited on) or a value that is not a number gives the type's zero (false, 0, 0.0). Numbers convert between
// the number types (true reads as 1), as the system's defaults do.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelvo::system {

class AppGroupContainers;

class SharedDefaults {
public:
    // The defaults of `suite` (an app-group identifier); none when the group has no container.
    static std::optional<SharedDefaults> open(const AppGroupContainers& containers, const std::string& suite);

    explicit SharedDefaults(std::string filePath) : filePath_(std::move(filePath)) {}
    const std::string& filePath() const { return filePath_; }

    // The values of one read of the file: reading several keys from one snapshot gives values of
    // one write, never a mix of two.
    class Snapshot {
    public:
        bool boolValue(const std::string& key) const;
        std::int64_t integerValue(const std::string& key) const;
        double doubleValue(const std::string& key) const;

    private:
        friend class SharedDefaults;
        struct Values;
        explicit Snapshot(std::shared_ptr<const Values> values) : values_(std::move(values)) {}
        std::shared_ptr<const Values> values_;
    };
    Snapshot snapshot() const;

    // One key, each from its own read of the file.
    bool boolValue(const std::string& key) const { return snapshot().boolValue(key); }
    std::int64_t integerValue(const std::string& key) const { return snapshot().integerValue(key); }
    double doubleValue(const std::string& key) const { return snapshot().doubleValue(key); }

    // Writes, as an extension does. Throws StateError when the file cannot be written.
    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    void setDouble(const std::string& key, double value);
    void remove(const std::string& key);

private:
    std::string filePath_;
};

}  // namespace zelvo::system
