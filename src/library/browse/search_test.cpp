/*
 * Checks Library::search on a five-track library over a table of queries, comparing the found
 * track ids in order, the album and artist counts, and that no videos turn up.
 */
#include <gtest/gtest.h>

#include "library/browse/search.hpp"
#include "library/library.hpp"
#include "testing/library_tracks.hpp"

namespace slx {
namespace {

Library searched() {
    // Track 4 is unreadable, and track 3 has neither artist nor album.
    return test::library_with({
        {.id = 1, .path = "1.mp3", .title = "Come Together", .artist = "The Beatles", .album = "Abbey Road"},
        {.id = 2, .path = "2.mp3", .title = "Lorem", .artist = "Émile", .album = "Ipsum", .genre = "Jazz"},
        {.id = 3, .path = "3.mp3", .title = "Untitled"},
        {.id = 4, .path = "4.mp3", .title = "Abbey Hidden", .artist = "Beatles", .unreadable = true},
        {.id = 5, .path = "5.mp3", .title = "Something", .artist = "The Beatles", .album = "Abbey Road"},
    });
}

struct SearchCase {
    const char* query;
    std::vector<uint32_t> tracks;
    size_t albums;
    size_t artists;
};

class Search : public testing::TestWithParam<SearchCase> {};

TEST_P(Search, FindsItemsHoldingEveryWord) {
    const Library lib = searched();
    const SearchCase& c = GetParam();
    const SearchResult found = lib.search(c.query);
    // Track ids are compared in order; albums and artists only by count.
    EXPECT_EQ(found.tracks, c.tracks);
    EXPECT_EQ(found.albums.size(), c.albums);
    EXPECT_EQ(found.artists.size(), c.artists);
    EXPECT_TRUE(found.videos.empty());
}

// Word order and case do not matter: both Beatles queries give tracks 1 and 5 and album Abbey
// Road, but no artist, since no artist text holds "abbey". "hidden" only matches the unreadable
// track 4, so it finds nothing.
INSTANTIATE_TEST_SUITE_P(Queries, Search,
                         testing::Values(SearchCase{"", {}, 0, 0}, SearchCase{"   \t ", {}, 0, 0},
                                         SearchCase{"BEATLES  abbey", {1, 5}, 1, 0},
                                         SearchCase{"abbey BEATLES", {1, 5}, 1, 0},
                                         // Inside a word, and across fields; accents folded.
                                         SearchCase{"ore emile", {2}, 0, 0}, SearchCase{"jazz", {2}, 0, 0},
                                         // The track without an artist, and its album and artist.
                                         SearchCase{"unknown", {3}, 1, 1}, SearchCase{"hidden", {}, 0, 0},
                                         SearchCase{"beatles", {1, 5}, 1, 1}));

}  // namespace
}  // namespace slx
