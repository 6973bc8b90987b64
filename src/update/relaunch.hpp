#pragma once

// Starting the installed update once the window has closed, and clearing
// what an earlier exchange of a portable program left behind.

#include "update/install_kind.hpp"

namespace slx::update {

// A portable copy's ".old" and ".new" files are removed; other kinds keep everything.
void remove_swap_leftovers(const InstallKind& install);

}  // namespace slx::update
