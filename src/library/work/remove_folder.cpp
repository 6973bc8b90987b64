// A library folder removed while the library works: results keep naming
// folders by index, so the work under way must follow the shift of the
// indices, or a later save would name a folder that is gone. Reads in
// flight are not waited for: on a slow drive that would stop the window.

#include <algorithm>

#include "library/work/folder_removals_impl.hpp"
#include "library/work/library_work.hpp"

namespace slx::scan {
namespace {

// The folder's scan stops where it is; the jobs go without a last poll.
void stop_scan(LibraryWork& work) { work.scan = FolderScan{}; }

// Moves each result to its folder's index now, dropping those of removed
// folders; answers how many it dropped.
template <class Result>
size_t follow_removals(const FolderScan& scan, std::vector<Result>& results) {
    return std::erase_if(results, [&scan](Result& r) {
        const std::optional<uint16_t> root = root_now(scan, r.root);
        if (root) r.root = *root;
        return !root;
    });
}

}  // namespace

std::optional<uint16_t> root_now(const FolderScan& scan, uint16_t root_then) {
    uint16_t root = root_then;
    for (const uint16_t removed : scan.removed_roots) {
        if (root == removed) return std::nullopt;
        if (root > removed) --root;
    }
    return root;
}

void settle_removals(FolderScan& scan) {
    if (scan.running_jobs != 0 || scan.removed_roots.empty()) return;
    follow_removals(scan, *scan.found_tracks);
    follow_removals(scan, *scan.found_videos);
    // A dropped picture counts as handled, so the scan can end.
    scan.pictures_done += follow_removals(scan, *scan.picture_results);
    scan.removed_roots.clear();
}

void remove_folder(Library& library, LibraryWork& work, std::string_view key) {
    std::erase_if(work.walked, [key](const WalkResult& walk) { return walk.key == key; });
    const auto found = std::ranges::find(library.roots, key, &LibraryRoot::key);
    if (found == library.roots.end()) return;
    const auto removed = static_cast<uint16_t>(found - library.roots.begin());
    FolderScan& scan = work.scan;
    if (scan.phase != ScanPhase::Idle) {
        if (scan.root == removed) {
            stop_scan(work);
        } else {
            // The scan of another folder goes on under its new index.
            if (scan.root > removed) --scan.root;
            scan.removed_roots.push_back(removed);
            settle_removals(scan);
        }
    }
    library.remove_root(key);
}

}  // namespace slx::scan
