#pragma once

// A library of hand-made tracks for the library's and the App's tests: one
// folder, "/m", and the tracks as given, rebuilt.

#include <vector>

#include "library/library.hpp"

namespace slx::test {

inline Library library_with(std::vector<Track> tracks, std::string root_path = "/m") {
    Library lib;
    lib.roots.push_back({"dir:" + root_path, root_path, true});
    for (Track& t : tracks) {
        if (t.file_path.empty() && !t.path.empty()) t.file_path = root_path + "/" + t.path;
        lib.next_id = std::max(lib.next_id, t.id + 1);
        lib.insert_track(std::move(t));
    }
    lib.rebuild_index();
    return lib;
}

}  // namespace slx::test
