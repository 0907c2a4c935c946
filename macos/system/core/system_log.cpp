/*
 * Forwards each message to the shared program log with the logger's category as its tag.
 */
#include "macos/system/core/system_log.h"

#include "engine/core/logger.h"

namespace zelvo::system {

void SystemLog::info(const std::string& message) const { Log::info(category_, message); }

void SystemLog::error(const std::string& message) const { Log::error(category_, message); }

}  // namespace zelvo::system
