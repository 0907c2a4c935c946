/*
 * Creates a missing chain of folders from the top down and reports failure as an errno value
 * instead of throwing.
 */
#include "macos/system/core/private_folder.h"

#include <cerrno>
#include <sys/stat.h>

namespace zelvo::system {

int makePrivateFolder(const std::string& path) {
    // Without trimming, "/a/b/" would yield "/a/b" as its own parent; a lone "/" is kept.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return ENOENT;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // The parents first, each made private as it is made.
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0)
        if (int error = makePrivateFolder(folder.substr(0, slash))) return error;
    // EEXIST means someone else made the path after the first stat, which is fine as long as it is
    // a folder.
    if (::mkdir(folder.c_str(), S_IRWXU) == 0 || errno == EEXIST) {
        if (::stat(folder.c_str(), &st) != 0) return errno;
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    return errno;
}

}  // namespace zelvo::system
