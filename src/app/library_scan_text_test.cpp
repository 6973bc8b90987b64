/*
 * Tests the end-of-scan line and the separate unreadable-files message for several summaries. Also
 * tests the single problems message joining unreadable, denied and unopened-folder parts, and the
 * text for a folder that is unavailable.
 */
#include "app/library_scan_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace slx {
namespace {

TEST(LibraryScanText, EndOfScanMessages) {
    struct Case {
        // Braced summaries fill `ScanSummary` positionally, so these five values land in the
        // listed fields and the rest stay zero or empty.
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
            // The streamed `*unreadable` is evaluated only when the expectation fails, that is,
            // when a message is present.
            EXPECT_FALSE(unreadable) << *unreadable;
        } else {
            // `value_or("")` turns a missing message into a plain mismatch instead of an exception
            // from the optional.
            EXPECT_EQ(unreadable.value_or(""), c.unreadable);
        }
    }
}

TEST(LibraryScanText, WhatAScanLeftOutIsToldInOneMessage) {
    const std::string damaged =
        "1 file couldn't be read, so it is not in your library. They may be damaged or in a format Solvane doesn't "
        "read; everything else was added.";
    const std::string locked =
        "Solvane isn't allowed to read A/x.flac, so it is not in your library. Check the file's permissions.";
    // Five denied files name the first and count the other four.
    const std::string locked_five =
        "Solvane isn't allowed to read A/x.flac and 4 more files, so they are not in your library. Check the files' "
        "permissions.";
    const std::string closed =
        "Solvane couldn't open the folder Private, so it wasn't scanned. Check that Solvane is allowed to read it.";
    // Two folders give "1 more folder" in the singular, while the verb turns plural.
    const std::string closed_two =
        "Solvane couldn't open the folder Private and 1 more folder, so they weren't scanned. Check that Solvane is "
        "allowed to read them.";
    struct Case {
        uint64_t unreadable, denied;
        std::vector<std::string> unlisted;
        std::optional<std::string> told;
    };
    const Case cases[] = {
        {0, 0, {}, std::nullopt},
        {1, 0, {}, damaged},
        {0, 1, {}, locked},
        {0, 5, {}, locked_five},
        {0, 0, {"Private"}, closed},
        {0, 0, {"Private", "B/Shut"}, closed_two},
        {1, 1, {"Private"}, damaged + " " + locked + " " + closed},
    };
    for (const Case& c : cases) {
        // The summary order here is tracks, added, updated, removed, unreadable, denied, the first
        // denied path and the unlisted folders.
        const ScanSummary s{10, 0, 0, 0, c.unreadable, c.denied, "A/x.flac", c.unlisted};
        EXPECT_EQ(library_text::problems(s), c.told);
    }
    EXPECT_EQ(library_text::unavailable("Music"),
              "Music isn't available right now, so it wasn't scanned. Check that its drive is connected and that "
              "Solvane is allowed to read it.");
}

}  // namespace
}  // namespace slx
