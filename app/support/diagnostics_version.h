// The version the diagnostics report as their own ("app.version" of a debug report, the upload's
// appVersion, and a bug report's version and build). It is not the client identity's version.
#pragma once

namespace zelvo {

inline constexpr const char* kDiagnosticsVersionText = "0.1.0+1";

}  // namespace zelvo
