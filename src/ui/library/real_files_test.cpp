// The library a scan of real media files left in a data folder, read back
// with the library's own readers, against what `slx-probe library-scan` and
// `library-albums` reported of the same scan. tools/slx-probe's scan test
// writes those facts to a file and runs this test with the file's path in
// SLX_LIBRARY_FACTS; without it there is nothing to compare.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/storage_items.hpp"
#include "library/persist/index_file.hpp"
#include "ui/library/geometry.hpp"
#include "ui/library/lib_ui.hpp"
#include "ui/library/view_builder.hpp"
#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

// Lines of tab-separated fields: "data" and the folder; "tracks" and the
// readable tracks' ids; "album", its artist and its name, one line per album
// in the order the probe listed them; "folder" and the ids of one folder's
// readable tracks in album order (disc, number, file name): each album of
// the tree is one folder.
struct ScanFacts {
    std::string data_dir;
    std::vector<uint32_t> track_ids;
    std::vector<std::pair<std::string, std::string>> albums;
    std::vector<std::vector<uint32_t>> folders;
};

std::vector<uint32_t> ids_of(const std::string& text) {
    std::vector<uint32_t> ids;
    std::istringstream in(text);
    for (uint32_t id = 0; in >> id;) ids.push_back(id);
    return ids;
}

ScanFacts read_facts(const char* path) {
    ScanFacts facts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "data") facts.data_dir = fields[1];
        if (fields.size() == 2 && fields[0] == "tracks") facts.track_ids = ids_of(fields[1]);
        if (fields.size() == 3 && fields[0] == "album") facts.albums.emplace_back(fields[1], fields[2]);
        if (fields.size() == 2 && fields[0] == "folder") facts.folders.push_back(ids_of(fields[1]));
    }
    return facts;
}

LibView built(const LibUi& st, const Library& lib, const LibGeometry& g) {
    const NowPlaying np;
    return lib_ui::build_view(st, np, lib, g, lib_ui::view_key(st, np, lib, g));
}

TEST(LibraryOnRealFiles, ViewsAndTargetsFollowTheScan) {
    const char* facts_path = std::getenv("SLX_LIBRARY_FACTS");
    if (facts_path == nullptr) GTEST_SKIP() << "run by tools/slx-probe/library_scan_test.py";
    const ScanFacts facts = read_facts(facts_path);
    ASSERT_FALSE(facts.data_dir.empty());
    ASSERT_FALSE(facts.albums.empty());

    StorageItemStore store(Storage{facts.data_dir});
    const auto item = store.read(persist::index_key);
    ASSERT_TRUE(item && *item);
    auto read = persist::read_index(**item);
    ASSERT_TRUE(read);
    const Library lib = std::move(*read);

    UiState ui{false};
    ui.set_viewport(1280, 720, 1);
    ui.lib.face = LibFace::Library;
    ui.lib.section = LibSection::Albums;
    const LibGeometry g = lib_ui::geometry(ui, {}, lib);

    // Albums: the tiles in the probe's order.
    std::vector<std::pair<std::string, std::string>> tiles;
    for (const ViewRow& r : built(ui.lib, lib, g).rows)
        if (const auto* a = std::get_if<row::Album>(&r.kind))
            tiles.emplace_back(lib.albums[a->index].artist, lib.albums[a->index].name);
    EXPECT_EQ(tiles, facts.albums);

    // Tracks: one row per readable track in every sort order.
    ui.lib.section = LibSection::Tracks;
    std::vector<uint32_t> scanned = facts.track_ids;
    std::ranges::sort(scanned);
    for (uint8_t key = 0; key <= static_cast<uint8_t>(SortMode::LastPlayed); ++key) {
        for (const bool ascending : {true, false}) {
            ui.lib.sort_key = SortMode(key);
            ui.lib.sort_ascending = ascending;
            const LibView v = built(ui.lib, lib, g);
            const auto rows = std::ranges::count_if(
                v.rows, [](const ViewRow& r) { return std::holds_alternative<row::Track>(r.kind); });
            EXPECT_EQ(static_cast<size_t>(rows), scanned.size()) << int(key);
            std::vector<uint32_t> shown = v.item_ids;
            std::ranges::sort(shown);
            EXPECT_EQ(shown, scanned) << int(key);
        }
    }

    // Each album played as a whole: its folder's tracks in album order.
    std::vector<std::vector<uint32_t>> targets;
    for (const auto& [artist, name] : facts.albums) {
        const auto album =
            std::ranges::find_if(lib.albums, [&](const Album& x) { return x.artist == artist && x.name == name; });
        ASSERT_NE(album, lib.albums.end()) << name;
        targets.push_back(ui.lib.target_tracks({TargetKind::Album, album->id}, lib, NowPlaying{}));
    }
    std::vector<std::vector<uint32_t>> folders = facts.folders;
    std::ranges::sort(targets);
    std::ranges::sort(folders);
    EXPECT_EQ(targets, folders);
}

}  // namespace
}  // namespace slx
