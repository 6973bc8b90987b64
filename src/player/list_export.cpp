/*
 * Rewrites an export's paths relative to its save folder, then writes them as M3U or PLS.
 */
#include "player/list_export.hpp"

namespace slx {

namespace listfile {

std::string path_in_list(std::string_view folder, std::string_view path) {
    while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
    if (!folder.starts_with('/')) return std::string(path);
    // prefix counts the folder plus its separator: "/music" gives 7, so "/music/a.mp3" becomes
    // "a.mp3"; the root "/" gives 1.
    const size_t prefix = folder == "/" ? 1 : folder.size() + 1;
    if (path.size() <= prefix || !path.starts_with(folder) || path[prefix - 1] != '/') return std::string(path);
    return std::string(path.substr(prefix));
}

}  // namespace listfile

std::string ListExport::text_in(std::string_view folder) const {
    std::vector<ListEntry> written = entries;
    for (ListEntry& entry : written) entry.path = listfile::path_in_list(folder, entry.path);
    return kind == ListKind::Pls ? listfile::write_pls(written) : listfile::write_m3u(written);
}

}  // namespace slx
