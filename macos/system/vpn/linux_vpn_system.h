// The system VPN as this machine plays it, for running the program: saved configurations persist in
// one file readable only by the user (mode 0600 in a 0700 folder; the provider configurations hold
// the tunnel credentials), and a started connection goes connecting -> connected after a short
// delay, a stopped one disconnecting -> disconnected. No traffic is tunnelled. Connections start
// disconnected in every run.
//
// A file that cannot be read or parsed makes loads fail with a SystemError; it is never half used.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "engine/async/scheduler.h"
#include "macos/system/vpn/vpn_system.h"

namespace zelvo::system {

class LinuxVpnSystem : public VpnSystem {
public:
    static constexpr std::chrono::milliseconds kDefaultConnectDelay{800};
    static constexpr std::chrono::milliseconds kDefaultDisconnectDelay{300};

    LinuxVpnSystem(std::string filePath, std::shared_ptr<Scheduler> scheduler,
                   std::chrono::milliseconds connectDelay = kDefaultConnectDelay,
                   std::chrono::milliseconds disconnectDelay = kDefaultDisconnectDelay);
    ~LinuxVpnSystem() override;

    // "vpn-configurations.json" in the user's data folder for the program.
    static std::string defaultFilePath();
    const std::string& filePath() const { return filePath_; }

    void loadAll(VpnManagerKind kind, LoadAllCompletion completion) override;
    void save(VpnConfiguration configuration, SaveCompletion completion) override;
    void load(const std::string& identifier, LoadCompletion completion) override;
    VpnStatus status(const std::string& identifier) override;
    void startTunnel(const std::string& identifier) override;
    void stopTunnel(const std::string& identifier) override;

private:
    struct Session {
        VpnStatus status = vpn_status::disconnected;
        TimerId timer = 0;
    };

    // Throws SystemError.
    std::vector<VpnConfiguration> readAll() const;
    void writeAll(const std::vector<VpnConfiguration>& configurations) const;
    void moveTo(const std::string& identifier, VpnStatus now, VpnStatus later, std::chrono::milliseconds delay);

    std::string filePath_;
    std::shared_ptr<Scheduler> scheduler_;
    std::chrono::milliseconds connectDelay_;
    std::chrono::milliseconds disconnectDelay_;
    std::map<std::string, Session> sessions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvo::system
