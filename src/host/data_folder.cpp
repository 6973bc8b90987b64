/*
 * Decides which folder holds this user's data when the shared fallback path may be taken by
 * someone else. The shared folder is kept only when lstat shows a real directory owned by the
 * effective user. Otherwise a fresh private folder is made in temp_dir, with a notice naming both
 * paths.
 */
#include "host/data_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/paths.hpp"

namespace slx::data_folder {

std::optional<Claim> claim_shared(const std::string& shared, const std::string& temp_dir) {
    ::mkdir(shared.c_str(), 0700);
    struct stat st {};
    // lstat does not follow links, so a symlink to a directory fails S_ISDIR here, even when the
    // link points at a folder this user owns.
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        // Ours, so no one else can swap it in a sticky temporary folder.
        if ((st.st_mode & 07777) != 0700) ::chmod(shared.c_str(), 0700);
        return Claim{shared, std::nullopt};
    }
    // mkdtemp replaces the six X's and creates the folder with mode 0700. It fails when temp_dir
    // is missing, which leaves no claim.
    const std::string pattern = paths::join(temp_dir, "solvane-XXXXXX");
    // mkdtemp rewrites its argument in place, so it needs a writable buffer ending in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
    std::string own(name.data());
    std::string notice = shared + " belongs to another user; using " + own + " for this run";
    return Claim{std::move(own), std::move(notice)};
}

}  // namespace slx::data_folder
