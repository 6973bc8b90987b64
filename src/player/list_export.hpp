#pragma once

// A playlist on its way to a list file. Its entries name their files by
// absolute path (or URL); the text is written once the folder the list is
// saved in is known, so other programs, which resolve a list's relative
// entries against its own folder, find every file.

#include <string>
#include <string_view>
#include <vector>

#include "player/listfile.hpp"

namespace slx {

struct ListExport {
    std::vector<ListEntry> entries;
    ListKind kind = ListKind::M3u;

    // The list's text for a file in `folder`: paths under the folder are
    // written relative to it, every other one as it is.
    std::string text_in(std::string_view folder) const;
};

namespace listfile {

// `path` as a list saved in `folder` names it.
std::string path_in_list(std::string_view folder, std::string_view path);

}  // namespace listfile

}  // namespace slx
