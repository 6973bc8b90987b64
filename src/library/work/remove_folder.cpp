// A library folder removed while the library works: results keep naming
// folders by index, so the work under way must follow the shift of the
// indices, or a later save would name a folder that is gone.

#include <algorithm>

#include "library/work/library_work.hpp"

namespace slx::scan {
namespace {

// The folder's scan stops where it is; the jobs go without a last poll.
void stop_scan(LibraryWork& work) { work.scan = FolderScan{}; }

// Drops the results of root `removed` and moves those of later roots down
// by one, as the library moves its records; answers how many it dropped.
template <class Result>
size_t follow_removal(std::vector<Result>& results, uint16_t removed) {
    const size_t dropped = std::erase_if(results, [removed](const Result& r) { return r.root == removed; });
    for (Result& r : results) {
        if (r.root > removed) --r.root;
    }
    return dropped;
}

// The scan of another folder goes on: its jobs finish now, so that every
// result waits in a list where its folder index can follow the removal.
void retarget_scan(FolderScan& scan, uint16_t removed) {
    while (jobs::poll_all(scan.jobs) != 0) {
    }
    scan.running_jobs = 0;
    if (scan.root > removed) --scan.root;
    follow_removal(*scan.found_tracks, removed);
    follow_removal(*scan.found_videos, removed);
    scan.pictures_total -= follow_removal(*scan.picture_results, removed);
}

}  // namespace

void remove_folder(Library& library, LibraryWork& work, std::string_view key) {
    std::erase_if(work.walked, [key](const WalkResult& walk) { return walk.key == key; });
    const auto found = std::ranges::find(library.roots, key, &LibraryRoot::key);
    if (found == library.roots.end()) return;
    const auto removed = static_cast<uint16_t>(found - library.roots.begin());
    if (work.scan.phase != ScanPhase::Idle) {
        if (work.scan.root == removed) {
            stop_scan(work);
        } else {
            retarget_scan(work.scan, removed);
        }
    }
    library.remove_root(key);
}

}  // namespace slx::scan
