#include "update/relaunch.hpp"

#include <unistd.h>

#include "update/install.hpp"

namespace slx::update {

void remove_swap_leftovers(const InstallKind& install) {
    if (install.kind != InstallKind::Kind::Portable) return;
    for (const std::string_view suffix : {".old", ".new"}) ::unlink(with_suffix(install.path, suffix).c_str());
}

}  // namespace slx::update
