#include "engine/core/app_context.h"

#include "engine/core/errors.h"

namespace zelvo {
namespace {
std::shared_ptr<AppContext>& slot() {
    static std::shared_ptr<AppContext> context;
    return context;
}
}  // namespace

AppContext& AppContext::current() {
    if (!slot()) throw StateError("no AppContext installed");
    return *slot();
}

bool AppContext::isInstalled() { return slot() != nullptr; }

void AppContext::install(std::shared_ptr<AppContext> context) { slot() = std::move(context); }

void AppContext::uninstall() { slot().reset(); }

}  // namespace zelvo
