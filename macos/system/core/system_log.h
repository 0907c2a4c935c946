// The native shell's system log: one logger per class ("AppDelegate", "VpnChannel"), all under the
// subsystem "com.quennaford.zelvo". On this machine the lines go to the developer log with the
// category as their tag.
#pragma once

#include <string>

namespace zelvo::system {

class SystemLog {
public:
    static constexpr const char* kSubsystem = "com.quennaford.zelvo";

    explicit SystemLog(std::string category) : category_(std::move(category)) {}
    const std::string& category() const { return category_; }

    void info(const std::string& message) const;
    void error(const std::string& message) const;

private:
    std::string category_;
};

}  // namespace zelvo::system
