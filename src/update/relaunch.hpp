#pragma once

// Starting the installed update once the window has closed, and clearing
// what an earlier exchange of a portable program left behind.

#include <expected>
#include <string>
#include <vector>

#include "update/install.hpp"
#include "update/install_kind.hpp"

namespace slx {

class UpdateCheck;

namespace update {

// Starts the new version for `action` without waiting for it: the replaced
// AppImage or the swapped portable program with `arguments`, the installer
// with its own four flags only.
std::expected<void, UpdateError> relaunch(const ApplyAction& action, const std::vector<std::string>& arguments);

// Relaunches the installed action of `check`, if there is one.
std::expected<void, UpdateError> start_installed(const UpdateCheck& check);

// A portable copy's ".old" and ".new" files are removed; other kinds keep everything.
void remove_swap_leftovers(const InstallKind& install);

}  // namespace update
}  // namespace slx
