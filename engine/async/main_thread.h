// Queued calls onto the Qt main thread, the plumbing under BroadcastStream's delivery.
#pragma once

#include <functional>

namespace zelvo::detail {

// Posts `call` to the main thread's event loop; it runs after the caller reaches its next wait, never
// inside this call. Works from any thread. StateError when no QCoreApplication exists. The call, and
// everything it captured, is destroyed on the main thread right after it ran.
void postToMainThread(std::function<void()> call);

// For completions of other threads (network libraries) that may arrive while the program ends: call
// trackApplicationEnd() on the main thread before starting such work; postToMainThreadWhileAlive()
// then posts like postToMainThread while the application object lives. Once its destruction has begun
// the call is neither run nor destroyed: it is kept until the process ends (returning false), so that
// what it holds (a network library's objects) is never released on the library's own thread.
void trackApplicationEnd();
bool postToMainThreadWhileAlive(std::function<void()> call);

// How many posted calls have not run yet. Lets the virtual scheduler settle chains of deliveries
// (a delivery that emits again) before it fires the next timer.
int pendingMainThreadCalls();

}  // namespace zelvo::detail
