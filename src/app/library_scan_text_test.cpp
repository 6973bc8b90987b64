#include "app/library_scan_text.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(LibraryScanText, EndOfScanMessages) {
    struct Case {
        ScanSummary summary;  // tracks, added, updated, removed, unreadable
        const char* ended;
        const char* unreadable;  // nullptr: no second message
    };
    const Case cases[] = {
        {{12, 0, 0, 0, 0}, "Library is up to date: 12 tracks", nullptr},
        {{0, 0, 0, 0, 0}, "Library is up to date: 0 tracks", nullptr},
        {{12, 3, 0, 0, 0}, "Library updated: 12 tracks (3 new, 0 changed, 0 gone)", nullptr},
        {{9, 0, 2, 0, 0}, "Library updated: 9 tracks (0 new, 2 changed, 0 gone)", nullptr},
        {{9, 0, 0, 4, 0}, "Library updated: 9 tracks (0 new, 0 changed, 4 gone)", nullptr},
        {{1, 1, 0, 0, 1},
         "Library updated: 1 tracks (1 new, 0 changed, 0 gone)",
         "1 file couldn't be read, so it is not in your library. They may be damaged or in a format Solvane "
         "doesn't read; everything else was added."},
        {{7, 0, 0, 0, 3},
         "Library is up to date: 7 tracks",
         "3 files couldn't be read, so they are not in your library. They may be damaged or in a format Solvane "
         "doesn't read; everything else was added."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(library_text::scan_ended(c.summary), c.ended);
        const auto unreadable = library_text::unreadable(c.summary);
        if (c.unreadable == nullptr) {
            EXPECT_FALSE(unreadable) << *unreadable;
        } else {
            EXPECT_EQ(unreadable.value_or(""), c.unreadable);
        }
    }
}

}  // namespace
}  // namespace slx
