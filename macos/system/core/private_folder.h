// Folders that hold the program's private data (saved VPN configurations, app-group containers and
// what the extensions read from them) are made readable by the user only, whoever creates them first.
#pragma once

#include <string>

namespace zelvo::system {

// Creates `path` and every missing folder above it with mode 0700; folders that already exist are left
// as they are. Returns 0, or the errno of the step that failed (ENOTDIR when a part is not a folder).
int makePrivateFolder(const std::string& path);

}  // namespace zelvo::system
