// Where failures that nobody awaits end up: a task started without waiting, a timer callback, a
// channel handler. The default handler logs the failure with its context; tests install their own.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace zelvo {

using UncaughtErrorHandler = std::function<void(const std::exception_ptr& error, const std::string& context)>;

// Installs a handler and returns the previous one (empty for the default).
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
// Hands a failure to the installed handler. Never throws.
void reportUncaughtError(const std::exception_ptr& error, const std::string& context);

}  // namespace zelvo
