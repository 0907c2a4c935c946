/*
 * Keeps one reset callback per key, in order of registration, and runs them newest first so that a
 * later service goes before the earlier ones it may use.
 */
#include "engine/core/singleton.h"

#include <algorithm>
#include <vector>

namespace zelvo {
namespace {
std::vector<std::pair<void*, std::function<void()>>>& resets() {
    static std::vector<std::pair<void*, std::function<void()>>> list;
    return list;
}
}  // namespace

void Singletons::registerReset(void* key, std::function<void()> reset) {
    // Registering a key again replaces its callback and moves it to the end, making it the first
    // to be reset.
    unregisterReset(key);
    resets().emplace_back(key, std::move(reset));
}

void Singletons::unregisterReset(void* key) {
    auto& list = resets();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == key; }), list.end());
}

void Singletons::resetAll() {
    // Take the list first: each reset unregisters itself.
    auto list = resets();
    for (auto it = list.rbegin(); it != list.rend(); ++it) it->second();
    resets().clear();
}

}  // namespace zelvo
