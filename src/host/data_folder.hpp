#pragma once

// The shared fallback data directory. Without a home directory the data
// directory is "solvane" in the system's temporary directory, one path for
// every user of the machine: another user could make it first, or plant a
// link there, and read or feed this user's settings and history.

#include <optional>
#include <string>

namespace slx::data_folder {

struct Claim {
    std::string folder;                 // the data directory to use
    std::optional<std::string> notice;  // a line for standard error when it is not `shared`
};

// Creates `shared` with mode 0700 and keeps it when it is a real folder (not
// a link) owned by this user, tightening its mode to 0700; otherwise makes a
// private "solvane-XXXXXX" folder in `temp_dir` for this run. Nothing when
// not even that folder can be made.
std::optional<Claim> claim_shared(const std::string& shared, const std::string& temp_dir);

}  // namespace slx::data_folder
