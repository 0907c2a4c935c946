// App's side of launch at login: asks the program over the "launch_at_startup" channel whether it
// starts at login, and changes that only when the program says it differs.
#pragma once

#include <memory>
#include <string>

#include <QCoro/QCoroTask>

#include "engine/channels/method_channel.h"
#include "engine/core/singleton.h"

namespace zelvo {

class LaunchAtStartup : public Singleton<LaunchAtStartup> {
public:
    static constexpr const char* kChannelName = "launch_at_startup";

    static std::unique_ptr<LaunchAtStartup> createDefault(AppContext& context);
    explicit LaunchAtStartup(std::shared_ptr<BinaryMessenger> messenger);

    // Remembers which program the service is for. Sends nothing over the channel.
    void setup(std::string appName, std::string appPath);
    bool isSetUp() const { return !appName_.empty(); }

    // Channel failures reach the caller as MethodChannelError / MissingPluginError; an answer that is
    // not a bool as FormatError.
    QCoro::Task<bool> isEnabled();
    QCoro::Task<> enable() { return setEnabled(true); }
    QCoro::Task<> disable() { return setEnabled(false); }

private:
    QCoro::Task<> setEnabled(bool enabled);

    MethodChannel channel_;
    std::string appName_;
    std::string appPath_;
};

}  // namespace zelvo
