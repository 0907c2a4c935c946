/*
 * Calls are dispatched by method name over one list, apps_: initializeApp appends to it, apps
 * copies it out in that order, and a refused call throws before changing it.
 */
#include "plugins/local_cloud_core_plugin.h"

#include <algorithm>

#include "engine/channels/encodable_value.h"
#include "engine/core/errors.h"

namespace zelvo {

QCoro::Task<EncodableValue> LocalCloudCorePlugin::call(std::string method, EncodableValue arguments) {
    if (method == "apps") {
        EncodableList names;
        for (const auto& app : apps_) names.emplace_back(app);
        co_return EncodableValue(std::move(names));
    }
    if (method == "initializeApp") {
        const EncodableValue* name = arguments.get("name");
        // The order of these tests matters: a missing or non-string name is caught before it is
        // dereferenced.
        if (!name || !name->asString() || name->asString()->empty())
            throw PlatformError("bad_args", "initializeApp needs a name");
        // Names are compared exactly, so "main" and "Main" can both exist.
        if (std::find(apps_.begin(), apps_.end(), *name->asString()) != apps_.end())
            throw PlatformError("duplicate-app", "an app named " + *name->asString() + " already exists");
        apps_.push_back(*name->asString());
        co_return EncodableValue();
    }
    throw PlatformError(kUnavailable, kind() + " has no method " + method + " on this machine");
}

}  // namespace zelvo
