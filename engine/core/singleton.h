// The one pattern for the app's process-wide services.
//
//   class AccountStore : public Singleton<AccountStore> {
//   public:
//       static std::unique_ptr<AccountStore> createDefault(AppContext& context);
//       AccountStore(Dependencies...);  // everything it needs, through the constructor
//   };
//
// AccountStore::instance() builds the default instance from the installed AppContext on first use.
// Tests put their own in place with setInstanceForTesting() and clear it with resetInstance();
// Singletons::resetAll() clears every service at once between test cases.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/app_context.h"

namespace zelvo {

class Singletons {
public:
    // Destroys every process-wide service instance (in reverse order of creation).
    static void resetAll();
    // Used by Singleton<T>: remembers how to reset one service.
    static void registerReset(void* key, std::function<void()> reset);
    static void unregisterReset(void* key);
};

template <class T>
class Singleton {
public:
    static T& instance() {
        auto& s = slot();
        if (!s) {
            s = T::createDefault(AppContext::current());
            Singletons::registerReset(&slot(), [] { resetInstance(); });
        }
        return *s;
    }
    static bool hasInstance() { return slot() != nullptr; }
    static void setInstanceForTesting(std::unique_ptr<T> instance) {
        resetInstance();
        slot() = std::move(instance);
        Singletons::registerReset(&slot(), [] { resetInstance(); });
    }
    static void resetInstance() {
        Singletons::unregisterReset(&slot());
        auto old = std::move(slot());
        old.reset();
    }

protected:
    Singleton() = default;

private:
    static std::unique_ptr<T>& slot() {
        static std::unique_ptr<T> instance;
        return instance;
    }
};

}  // namespace zelvo
