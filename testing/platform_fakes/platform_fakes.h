// Scriptable stand-ins for the platform services App reaches through its context, for tests only:
// the program links none of them. Each answers what the test sets and records what it was asked.
//
//   auto context = fakePlatformContext();
//   auto google = std::static_pointer_cast<FakePlatformService>(context->googleSignIn);
//   google->setAvailable(true);
//   google->script("signIn", [](const EncodableValue&) { return EncodableValue("token"); });
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/app_context.h"
#include "engine/platform/directories.h"
#include "engine/platform/file_dialogs.h"
#include "engine/platform/platform_service.h"
#include "engine/platform/screens.h"
#include "engine/platform/system_tray.h"
#include "engine/platform/time_zone.h"

namespace zelvo::testing {

// Refuses like the stand-in ("unavailable") until a test scripts a method; reports itself available
// only when told.
class FakePlatformService : public PlatformService {
public:
    using Script = std::function<EncodableValue(const EncodableValue& arguments)>;

    explicit FakePlatformService(std::string kind) : kind_(std::move(kind)) {}

    std::string kind() const override { return kind_; }
    bool isAvailable() const override { return available_; }
    QCoro::Task<EncodableValue> call(std::string method, EncodableValue arguments = {}) override;

    void setAvailable(bool on) { available_ = on; }
    // `method` answers through `script`; a script may throw to fail the call.
    void script(const std::string& method, Script script) { scripts_[method] = std::move(script); }
    const std::vector<std::string>& calls() const { return calls_; }

private:
    std::string kind_;
    bool available_ = false;
    std::map<std::string, Script> scripts_;
    std::vector<std::string> calls_;
};

// Gives the queued answers in order (nothing, as a cancel, once they run out) and records each request.
class FakeFileDialogs : public FileDialogs {
public:
    struct Request {
        std::string title;
        std::string suggestedName;  // empty for an open dialog
        std::string nameFilter;
    };

    std::optional<std::string> openFile(const std::string& title, const std::string& nameFilter = {}) const override;
    std::optional<std::string> saveFile(const std::string& title, const std::string& suggestedName,
                                        const std::string& nameFilter = {}) const override;

    mutable std::deque<std::optional<std::string>> openAnswers;
    mutable std::deque<std::optional<std::string>> saveAnswers;
    mutable std::vector<Request> openRequests;
    mutable std::vector<Request> saveRequests;
};

class FakeDirectories : public Directories {
public:
    std::string temporaryDirectory() const override { return temporary; }
    std::string applicationSupportDirectory() const override { return applicationSupport; }
    std::string documentsDirectory() const override { return documents; }

    std::string temporary = "/tmp/zelvo-test";
    std::string applicationSupport = "/tmp/zelvo-test/support";
    std::string documents = "/tmp/zelvo-test/documents";
};

class FakeScreens : public Screens {
public:
    std::vector<ScreenGeometry> screens() const override { return list; }

    // One 1440x900 primary display with a 25-pixel panel on top.
    std::vector<ScreenGeometry> list = {{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875), 2.0, true}};
};

class FakeTimeZone : public TimeZone {
public:
    std::string localTimeZoneName() const override { return name; }
    std::string name = "Europe/Berlin";
};

class FakeSystemTray : public SystemTray {
public:
    bool isAvailable() const override { return available; }
    bool available = true;
};

// Fills every plugin service `context` lacks with its fake (the stand-in kinds named as the
// program names them), and returns it.
std::shared_ptr<AppContext> withFakePlatform(std::shared_ptr<AppContext> context);
// A new context holding only the fakes.
inline std::shared_ptr<AppContext> fakePlatformContext() { return withFakePlatform(std::make_shared<AppContext>()); }

}  // namespace zelvo::testing
