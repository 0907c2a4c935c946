// Queued calls onto the Qt main thread, the plumbing under BroadcastStream's delivery.
#pragma once

#include <functional>

namespace zelvo::detail {

// Posts `call` to the main thread's event loop; it runs after the caller reaches its next wait, never
// inside this call. Works from any thread. StateError when no QCoreApplication exists.
void postToMainThread(std::function<void()> call);

// For completions of other threads (network libraries) that may arrive while the program ends: call
// trackApplicationEnd() on the main thread before starting such work; postToMainThreadWhileAlive()
// then posts like postToMainThread while the application object lives, and drops the call (returning
// false) once its destruction has begun, instead of posting to a dead object.
void trackApplicationEnd();
bool postToMainThreadWhileAlive(std::function<void()> call);

// How many posted calls have not run yet. Lets the virtual scheduler settle chains of deliveries
// (a delivery that emits again) before it fires the next timer.
int pendingMainThreadCalls();

}  // namespace zelvo::detail
