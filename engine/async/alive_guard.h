// One way for a coroutine or a callback to learn that the object it works for has died.
//
// QCoro does not cancel a coroutine when its object goes away, and system callbacks may arrive after
// their receiver is gone. The object holds an AliveGuard as a member (declared last, so it dies first);
// work that outlives a wait takes a token before the wait and checks it after:
//
//     const auto alive = alive_.token();
//     auto reply = fetch();          // name the task before awaiting it (see docs/architecture.md)
//     const auto value = co_await std::move(reply);
//     if (!alive) co_return;         // `this` is gone: touch nothing of it
//
// `guard(f)` wraps a callback so that it does nothing once the object has died.
#pragma once

#include <memory>
#include <utility>

namespace zelvo {

class AliveGuard {
public:
    class Token {
    public:
        Token() = default;
        bool alive() const { return !life_.expired(); }
        explicit operator bool() const { return alive(); }

    private:
        friend class AliveGuard;
        explicit Token(std::weak_ptr<const int> life) : life_(std::move(life)) {}
        std::weak_ptr<const int> life_;
    };

    AliveGuard() = default;
    // A copy or a move of the owner is a new object with a life of its own.
    AliveGuard(const AliveGuard&) : AliveGuard() {}
    AliveGuard& operator=(const AliveGuard&) { return *this; }

    Token token() const { return Token(life_); }

    // Calls `f` with the arguments given, unless the owner has died since; returns nothing.
    template <class F>
    auto guard(F f) const {
        return [token = token(), f = std::move(f)](auto&&... args) mutable {
            if (token) f(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

}  // namespace zelvo
