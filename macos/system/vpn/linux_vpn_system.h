// The system VPN as this machine plays it, for running the program: saved configurations persist in
// one file readable only by the user (mode 0600 in a 0700 folder; the provider configurations hold
// the tunnel credentials), and a started connection goes connecting -> connected after a short
// delay, a stopped one disconnecting -> disconnected. No traffic is tunnelled. Connections start
// disconnected in every run.
//
// A file that cannot be read or parsed makes loads fail with a SystemError; it is never half used.
// The file is parsed again only when its stamp (device, inode, size, change and modification times)
// differs from the one of the last parse: the status sync asks every few seconds, and the answer of
// an unchanged file is the copy kept from that parse.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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
    // How many times the file was read and parsed.
    int fileParses() const { return fileParses_; }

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
    // What the last parse found, under the stamp of the file it read.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    mutable std::optional<FileStamp> parsedStamp_;
    mutable std::vector<VpnConfiguration> parsed_;
    mutable int fileParses_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvo::system
