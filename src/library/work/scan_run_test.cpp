#include <gtest/gtest.h>

#include <fstream>

#include "library/work/library_work.hpp"
#include "testing/core_support.hpp"

namespace slx {
namespace {

FoundFile fixture(const std::string& relative, const std::string& testdata) {
    return {test::testdata(testdata), relative, 1, 1};
}

struct Harness {
    Library library;
    LibraryWork work;
    int64_t clock = 0;
    uint64_t opened = 0;
    uint64_t most_jobs = 0;

    scan::Opener opener() {
        return [this](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, std::string> {
            ++opened;
            std::ifstream in(path, std::ios::binary);
            if (!in) return std::unexpected(std::string("No such file or directory (os error 2)"));
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            return std::make_unique<MemorySource>(std::make_shared<const std::vector<uint8_t>>(bytes));
        };
    }

    // Steps until a scan ends; each step moves the clock by `step_us`.
    ScanSummary run(int64_t step_us = 1000) {
        for (int frame = 0; frame < 10000; ++frame) {
            auto done = scan::step(
                library, work, opener(), [this, step_us] { return clock += step_us; }, 4000);
            most_jobs = std::max(most_jobs, work.scan_jobs);
            if (done) return *done;
        }
        ADD_FAILURE() << "the scan did not end";
        return {};
    }
};

WalkResult walk_of(std::vector<FoundFile> files) {
    WalkResult w;
    w.key = "dir:/m";
    w.path = w.canonical = "/m";
    w.name = "m";
    w.listed = true;
    w.files = std::move(files);
    return w;
}

TEST(ScanRun, ReadsMergesAndCountsAFolder) {
    Harness h;
    std::vector<FoundFile> files;
    for (int i = 0; i < 12; ++i) files.push_back(fixture("album/" + std::to_string(i) + ".m4a", "tags/tagged.m4a"));
    files.push_back(fixture("bad.flac", "app/not-media.bin"));
    files.push_back({"/nowhere/gone.flac", "gone.flac", 1, 1});
    h.work.walked.push_back(walk_of(files));
    const ScanSummary s = h.run();
    EXPECT_EQ(s.added, 13u);  // the file that could not be opened adds nothing
    EXPECT_EQ(s.unreadable, 2u);
    EXPECT_EQ(s.tracks, 12u);
    EXPECT_LE(h.most_jobs, scan::max_read_jobs);
    EXPECT_EQ(h.library.albums.size(), 1u);
    EXPECT_EQ(h.library.albums[0].name, "The Album");
    EXPECT_EQ(h.work.scan_phase, ScanPhase::Idle);
    EXPECT_TRUE(h.library.roots[0].connected);

    // Nothing changed: only the file that could not be opened is tried again.
    h.opened = 0;
    h.work.walked.push_back(walk_of(files));
    const ScanSummary again = h.run();
    EXPECT_EQ(again.added + again.updated + again.removed, 0u);
    EXPECT_EQ(again.unreadable, 1u);
    EXPECT_EQ(h.library.scan_unchanged, 13u);
    EXPECT_EQ(h.opened, 1u);
}

TEST(ScanRun, RebuildsAtMostEveryIntervalWhileReading) {
    Harness h;
    std::vector<FoundFile> files;
    for (int i = 0; i < 40; ++i) files.push_back(fixture(std::to_string(i) + ".m4a", "tags/tagged.m4a"));
    h.work.walked.push_back(walk_of(files));
    const uint64_t before = h.library.change_counter;
    h.run(100'000);  // 0.1 s a clock read
    // Forty results at a few per frame: far fewer rebuilds than frames.
    EXPECT_LT(h.library.change_counter - before, 40u);
    EXPECT_EQ(h.library.tracks.size(), 40u);
}

}  // namespace
}  // namespace slx
