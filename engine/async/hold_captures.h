// A coroutine lambda keeps its captures in its closure object, not in its coroutine frame: after a wait
// it reads them from the closure, so the closure must outlive every call. A callback stored in a form's
// or a screen's state dies with that state, which a user may close while the call waits.
//
// holdCaptures(f) wraps such a lambda: each call copies `f` into the frame of a coroutine of its own
// and runs it from there, so the captures live exactly as long as the call, whoever holds the callback.
//
//     input.onSubmit = holdCaptures([alive, sheet](Draft draft) -> QCoro::Task<> {
//         auto sending = send(std::move(draft));
//         co_await std::move(sending);
//         sheet.close(true);          // the copy in this call's frame, not the state's
//     });
//
// What the captures point to is another matter: a captured `this` or pointer still needs its guard
// (an AliveGuard token or a QPointer, itself a capture) checked after each wait.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>

#include "engine/async/outcome.h"

namespace zelvo {

namespace detail {

// `callable` and the arguments are parameters: they live in this coroutine's frame until it ends.
// The task is started here (QCoro tasks run eagerly up to their first wait), while the arguments the
// caller passed are still there.
template <class F, class... Args>
std::invoke_result_t<F&, Args&&...> callHoldingCaptures(F callable, Args&&... args) {
    auto task = std::invoke(callable, std::forward<Args>(args)...);
    co_return co_await std::move(task);
}

}  // namespace detail

template <class F>
auto holdCaptures(F callable) {
    return [callable = std::move(callable)](auto&&... args)
               requires std::invocable<F&, decltype(args)...> &&
                        detail::isQCoroTask<std::invoke_result_t<F&, decltype(args)...>>
    {
        return detail::callHoldingCaptures(callable, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace zelvo
