#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "library/persist/index_file.hpp"
#include "library/scan/scan.hpp"
#include "library/scanner/read_jobs.hpp"
#include "library/work/library_work.hpp"
#include "testing/core_support.hpp"

namespace slx {
namespace {

FoundFile fixture(const std::string& relative, const std::string& testdata) {
    return {test::testdata(testdata), relative, 1, 1};
}

// Holds the reads of files past the first slice of a read job until the
// test lets each file through, as a drive that answers slowly: the job stays
// in flight from one frame to the next.
class ReadGate {
public:
    std::unique_ptr<MediaSource> open(const std::string& path, std::shared_ptr<const std::vector<uint8_t>> bytes) {
        class Source final : public MediaSource {
        public:
            Source(ReadGate& gate, std::string path, std::shared_ptr<const std::vector<uint8_t>> bytes)
                : gate_(gate), path_(std::move(path)), bytes_(std::move(bytes)) {}
            std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
                if (offset >= scan::HeadRead::slice_bytes) gate_.pass(path_);
                return bytes_.read_at(offset, dst);
            }
            std::optional<uint64_t> length() override { return bytes_.length(); }

        private:
            ReadGate& gate_;
            std::string path_;
            MemorySource bytes_;
        };
        return std::make_unique<Source>(*this, path, std::move(bytes));
    }

    void release(const std::string& path) {
        std::lock_guard lock(mutex_);
        released_.insert(path);
        changed_.notify_all();
    }

    // Runs `work` on a thread of its own and answers whether it ended with no
    // read come to a held part. When one has, every file is let through, so
    // that the work can end.
    bool ends_before_a_held_read(const std::function<void()>& work) {
        bool ended = false;
        std::thread worker([&] {
            work();
            std::lock_guard lock(mutex_);
            ended = true;
            changed_.notify_all();
        });
        bool ended_first = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return ended || reached_; });
            ended_first = ended && !reached_;
            if (!ended_first) all_released_ = true;
            changed_.notify_all();
        }
        worker.join();
        return ended_first;
    }

private:
    void pass(const std::string& path) {
        std::unique_lock lock(mutex_);
        if (all_released_ || released_.contains(path)) return;
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return all_released_ || released_.contains(path); });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> released_;
    bool all_released_ = false;
    bool reached_ = false;
};

struct ScanHarness {
    Library library;
    LibraryWork work;
    int64_t clock = 0;
    int64_t per_read_us = 1000;  // how far the clock moves each time the step reads it
    uint64_t opened = 0;
    uint64_t most_jobs = 0;
    uint64_t most_started = 0;  // reads open at once, counting the one being started
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files;
    std::set<std::string> denied;                                             // paths refused for lack of permission
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> held;  // read through the gate
    ReadGate gate;

    // Opens files from memory, read once; checks the limits on starting a read.
    scan::Opener opener() {
        return [this](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, OpenFailure> {
            ++opened;
            EXPECT_LT(work.scan.running_jobs, scan::max_read_jobs);
            most_started = std::max(most_started, work.scan.running_jobs + 1);
            EXPECT_LE(work.scan.found_tracks->size() + work.scan.found_videos->size(), scan::max_waiting_results);
            if (const auto file = held.find(path); file != held.end()) return gate.open(path, file->second);
            auto& bytes = files[path];
            if (!bytes) {
                std::ifstream in(path, std::ios::binary);
                if (denied.contains(path)) return std::unexpected(OpenFailure{"Permission denied (os error 13)", true});
                if (!in) return std::unexpected(OpenFailure{"No such file or directory (os error 2)"});
                bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                     std::istreambuf_iterator<char>());
            }
            return std::make_unique<MemorySource>(bytes);
        };
    }

    scan::Clock test_clock() {
        return [this] { return clock += per_read_us; };
    }

    // One frame of the scan, 10 ms after the last.
    std::optional<ScanSummary> frame() {
        clock += 10'000;
        auto done = scan::step(library, work, opener(), test_clock(), 4000);
        most_jobs = std::max(most_jobs, work.scan.running_jobs);
        return done;
    }

    // Frames until a scan ends.
    ScanSummary run() {
        for (int frame_count = 0; frame_count < 10000; ++frame_count) {
            if (auto done = frame()) return *done;
        }
        ADD_FAILURE() << "the scan did not end";
        return {};
    }
};

WalkResult walk_of_folder(std::vector<FoundFile> files, const std::string& folder = "m") {
    WalkResult w;
    w.key = "dir:/" + folder;
    w.path = w.canonical = "/" + folder;
    w.name = folder;
    w.listed = true;
    w.files = std::move(files);
    return w;
}

TEST(ScanRun, ReadsMergesAndCountsAFolder) {
    ScanHarness h;
    std::vector<FoundFile> files;
    for (int i = 0; i < 12; ++i) files.push_back(fixture("album/" + std::to_string(i) + ".m4a", "tags/tagged.m4a"));
    files.push_back(fixture("bad.flac", "app/not-media.bin"));
    files.push_back({"/nowhere/gone.flac", "gone.flac", 1, 1});
    h.work.walked.push_back(walk_of_folder(files));
    const ScanSummary s = h.run();
    EXPECT_EQ(s.added, 13u);  // the file that could not be opened adds nothing
    EXPECT_EQ(s.unreadable, 2u);
    EXPECT_EQ(s.tracks, 12u);
    EXPECT_LE(h.most_jobs, scan::max_read_jobs);
    EXPECT_EQ(h.library.albums.size(), 1u);
    EXPECT_EQ(h.library.albums[0].name, "The Album");
    EXPECT_EQ(h.work.scan.phase, ScanPhase::Idle);
    EXPECT_TRUE(h.library.roots[0].connected);

    // Nothing changed: only the file that could not be opened is tried again.
    h.opened = 0;
    h.work.walked.push_back(walk_of_folder(files));
    const ScanSummary again = h.run();
    EXPECT_EQ(again.added + again.updated + again.removed, 0u);
    EXPECT_EQ(again.unreadable, 1u);
    EXPECT_EQ(h.library.scan_unchanged, 13u);
    EXPECT_EQ(h.opened, 1u);
}

TEST(ScanRun, RebuildsAtMostEveryIntervalWhileReading) {
    ScanHarness h;
    std::vector<FoundFile> files;
    for (int i = 0; i < 40; ++i) files.push_back(fixture(std::to_string(i) + ".m4a", "tags/tagged.m4a"));
    h.work.walked.push_back(walk_of_folder(files));
    const uint64_t before = h.library.change_counter;
    h.per_read_us = 100'000;  // 0.1 s a clock read
    h.run();
    // Forty results at a few per frame: far fewer rebuilds than frames.
    EXPECT_LT(h.library.change_counter - before, 40u);
    EXPECT_EQ(h.library.tracks.size(), 40u);
}

// Numbered copies of one tagged file, named so that their order is clear.
std::vector<FoundFile> tagged_files(int count) {
    std::vector<FoundFile> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%04d.m4a", i);
        files.push_back(fixture(name, "tags/tagged.m4a"));
    }
    return files;
}

TEST(ScanRun, FilesRefusedForLackOfPermissionAndUnlistedFoldersAreToldApart) {
    ScanHarness h;
    std::vector<FoundFile> files = tagged_files(3);
    files.push_back(fixture("bad.flac", "app/not-media.bin"));
    files.push_back({"/m/Locked A.flac", "Locked A.flac", 1, 1});
    files.push_back({"/m/Locked B.flac", "Locked B.flac", 1, 1});
    h.denied = {"/m/Locked A.flac", "/m/Locked B.flac"};
    WalkResult walk = walk_of_folder(files);
    walk.unlisted = {"Private", "Old/Shut"};
    h.work.walked.push_back(walk);
    const ScanSummary s = h.run();
    EXPECT_EQ(s.unreadable, 1u);
    EXPECT_EQ(s.denied, 2u);
    EXPECT_EQ(s.first_denied, "Locked A.flac");
    EXPECT_EQ(s.unlisted, walk.unlisted);

    // The next scan counts afresh.
    h.denied.clear();
    h.work.walked.push_back(walk_of_folder(tagged_files(3)));
    const ScanSummary again = h.run();
    EXPECT_EQ(again.denied, 0u);
    EXPECT_EQ(again.first_denied, "");
    EXPECT_TRUE(again.unlisted.empty());
}

TEST(ScanRun, AFolderThatCannotBeScannedIsNamedAndKeepsItsTracks) {
    ScanHarness h;
    h.work.walked.push_back(walk_of_folder(tagged_files(3)));
    h.run();
    WalkResult missing = walk_of_folder({});
    missing.listed = false;
    WalkResult emptied = walk_of_folder({});  // an empty mount point
    h.work.walked = {missing, emptied};
    EXPECT_FALSE(h.frame());
    EXPECT_EQ(h.work.scan.phase, ScanPhase::Idle);
    EXPECT_EQ(h.work.unavailable, (std::vector<std::string>{"m", "m"}));
    EXPECT_EQ(h.library.tracks.size(), 3u);
}

TEST(ScanRun, FiveHundredFilesNeverHaveMoreThanFourReadsOpen) {
    ScanHarness h;
    h.work.walked.push_back(walk_of_folder(tagged_files(500)));
    uint64_t last_done = 0;
    for (int frame = 0; frame < 10000; ++frame) {
        const bool ended = h.frame().has_value();
        EXPECT_GE(h.work.scan.merged, last_done);
        last_done = h.work.scan.merged;
        if (ended) break;
        EXPECT_EQ(h.work.scan.total, 500u);
    }
    EXPECT_EQ(last_done, 500u);
    EXPECT_EQ(h.opened, 500u);
    EXPECT_EQ(h.most_started, scan::max_read_jobs);
    EXPECT_LE(h.most_jobs, scan::max_read_jobs);
    EXPECT_EQ(h.library.tracks.size(), 500u);
}

TEST(ScanRun, HandingOverStopsAtTheBudgetAndKeepsTheOrder) {
    struct Case {
        int64_t per_read_us;
        uint64_t least, most;  // bounds on the largest number handed over in a frame
    };
    // Every clock read past the 4 ms budget: one result a frame. A fast
    // clock hands over all that wait, up to one per read.
    for (const Case c : {Case{5'000, 1, 1}, Case{1, 2, scan::max_read_jobs}}) {
        ScanHarness h;
        h.per_read_us = c.per_read_us;
        h.work.walked.push_back(walk_of_folder(tagged_files(30)));
        uint64_t most = 0;
        for (int frame = 0; frame < 1000; ++frame) {
            const uint64_t before = h.work.scan.merged;
            if (h.frame()) break;
            most = std::max(most, h.work.scan.merged - before);
        }
        EXPECT_GE(most, c.least) << c.per_read_us;
        EXPECT_LE(most, c.most) << c.per_read_us;
        // Results left for the next frame go before later ones: ids follow
        // the files' order.
        ASSERT_EQ(h.library.tracks.size(), 30u);
        for (size_t i = 1; i < h.library.tracks.size(); ++i) {
            EXPECT_LT(h.library.tracks[i - 1].path, h.library.tracks[i].path) << c.per_read_us << " id " << i;
        }
    }
}

TEST(ScanRun, RebuildsTheIndexOnItsCadence) {
    struct Case {
        int64_t per_read_us;
        int64_t least_gap_us;  // between two rebuilds after the first
        int64_t most_gap_us;   // 0: not checked
    };
    // A rebuild that takes 0.1 s (one clock read) waits 0.8 s for the next.
    for (const Case c : {Case{1, 400'000, 400'000 + 10'100}, Case{100'000, 800'000, 0}}) {
        ScanHarness h;
        h.per_read_us = c.per_read_us;
        h.work.walked.push_back(walk_of_folder(tagged_files(500)));
        h.frame();
        std::vector<int64_t> rebuilds{h.work.scan.last_rebuild};  // the scan's start first
        bool albums_during_scan = false;
        for (int frame = 0; frame < 10000; ++frame) {
            if (h.frame()) break;
            if (h.work.scan.last_rebuild != rebuilds.back()) {
                rebuilds.push_back(h.work.scan.last_rebuild);
                albums_during_scan = albums_during_scan || !h.library.albums.empty();
            }
        }
        ASSERT_GE(rebuilds.size(), 3u) << c.per_read_us;
        EXPECT_TRUE(albums_during_scan) << c.per_read_us;
        EXPECT_GE(rebuilds[1] - rebuilds[0], scan::min_rebuild_interval_us) << c.per_read_us;
        for (size_t i = 2; i < rebuilds.size(); ++i) {
            const int64_t gap = rebuilds[i] - rebuilds[i - 1];
            EXPECT_GE(gap, c.least_gap_us) << c.per_read_us << " rebuild " << i;
            if (c.most_gap_us != 0) {
                EXPECT_LE(gap, c.most_gap_us) << c.per_read_us << " rebuild " << i;
            }
        }
    }
}

TEST(ScanRun, AnUnchangedFolderEndsInTheFrameAfterItStarts) {
    ScanHarness h;
    h.work.walked.push_back(walk_of_folder(tagged_files(3)));
    h.run();
    h.opened = 0;
    h.work.walked.push_back(walk_of_folder(tagged_files(3)));
    EXPECT_FALSE(h.frame());
    EXPECT_EQ(h.work.scan.phase, ScanPhase::Pictures);
    const auto second = h.frame();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->tracks, 3u);
    EXPECT_EQ(second->added + second->updated + second->removed + second->unreadable, 0u);
    EXPECT_EQ(h.opened, 0u);
}

TEST(ScanRun, AFolderWalkedDuringAScanWaitsForItsEnd) {
    ScanHarness h;
    h.work.walked.push_back(walk_of_folder(tagged_files(8), "first"));
    h.frame();
    h.work.walked.push_back(walk_of_folder(tagged_files(2), "second"));
    const ScanSummary first = h.run();
    EXPECT_EQ(first.added, 8u);
    EXPECT_EQ(h.work.walked.size(), 1u);
    const ScanSummary second = h.run();
    EXPECT_EQ(second.added, 2u);
    EXPECT_EQ(second.tracks, 10u);
    ASSERT_EQ(h.library.roots.size(), 2u);
    EXPECT_EQ(h.library.roots[1].key, "dir:/second");
}

TEST(ScanRun, PicturesReadForAFolderFollowItWhenAnEarlierFolderIsRemoved) {
    ScanHarness h;
    h.work.walked.push_back(walk_of_folder(tagged_files(1), "first"));
    h.run();
    // Tracks without a cover of their own, which the folder picture serves.
    std::vector<FoundFile> files = {fixture("a.m4a", "tags/keyed.m4a"), fixture("b.m4a", "tags/keyed.m4a")};
    files.push_back(fixture("cover.png", "tags/cover.png"));
    files.back().size = 96;
    h.work.walked.push_back(walk_of_folder(files, "second"));
    for (int frame = 0; frame < 100 && h.work.scan.phase != ScanPhase::Pictures; ++frame) h.frame();
    ASSERT_EQ(h.work.scan.phase, ScanPhase::Pictures);

    scan::remove_folder(h.library, h.work, "dir:/first");
    const ScanSummary s = h.run();
    EXPECT_EQ(s.tracks, 2u);
    ASSERT_EQ(h.library.roots.size(), 1u);
    const auto art = h.library.folder_art.find({0, ""});
    ASSERT_NE(art, h.library.folder_art.end());
    EXPECT_TRUE(art->second.art_read);
    EXPECT_NE(art->second.art, 0u);
    for (const Track& track : h.library.tracks) {
        EXPECT_EQ(track.root, 0u);
        EXPECT_EQ(track.art, art->second.art);
    }
}

// A folder picture whose read takes `slices` polls of its job and a part.
std::shared_ptr<const std::vector<uint8_t>> slow_picture(std::vector<uint8_t> bytes, size_t slices) {
    bytes.resize(slices * scan::HeadRead::slice_bytes + 4096);
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

TEST(ScanRun, RemovingAFolderLeavesThePictureReadsInFlightToEndLater) {
    // Which of the two reads in flight at the removal ends a frame sooner.
    for (const bool removed_folders_first : {true, false}) {
        SCOPED_TRACE(removed_folders_first);
        ScanHarness h;
        const std::string first_picture = "/first/cover.png", second_picture = "/second/cover.png";
        // The first folder's picture does not decode: set on the second
        // folder's tracks, it would take their art away.
        const auto first_bytes = slow_picture({}, removed_folders_first ? 1 : 2);
        const auto second_bytes = slow_picture(test::read_testdata("tags/cover.png"), removed_folders_first ? 2 : 1);
        // Its picture does not open at the end of its scan, and is still to
        // be read when the second folder's are.
        h.work.walked.push_back(walk_of_folder(
            {fixture("a.m4a", "tags/keyed.m4a"), {first_picture, "cover.png", first_bytes->size(), 1}}, "first"));
        h.run();
        h.library.folder_art.at({0, ""}).art_read = false;
        h.held = {{first_picture, first_bytes}, {second_picture, second_bytes}};
        h.work.walked.push_back(walk_of_folder({fixture("a.m4a", "tags/keyed.m4a"),
                                                fixture("b.m4a", "tags/keyed.m4a"),
                                                {second_picture, "cover.png", second_bytes->size(), 1}},
                                               "second"));
        for (int frame = 0; frame < 100 && h.work.scan.phase != ScanPhase::Pictures; ++frame) h.frame();
        ASSERT_EQ(h.work.scan.phase, ScanPhase::Pictures);
        ASSERT_EQ(h.work.scan.running_jobs, 2u);

        EXPECT_TRUE(h.gate.ends_before_a_held_read([&] { scan::remove_folder(h.library, h.work, "dir:/first"); }));
        ASSERT_EQ(h.library.roots.size(), 1u);
        EXPECT_EQ(h.library.tracks.size(), 2u);

        h.gate.release(first_picture);
        h.gate.release(second_picture);
        EXPECT_FALSE(h.frame());
        EXPECT_EQ(h.work.scan.running_jobs, 1u);
        EXPECT_EQ(h.library.folder_art.at({0, ""}).art_read, !removed_folders_first);
        const ScanSummary s = h.run();
        EXPECT_EQ(s.tracks, 2u);
        ASSERT_EQ(h.library.roots.size(), 1u);
        EXPECT_EQ(h.library.roots[0].key, "dir:/second");
        ASSERT_EQ(h.library.folder_art.size(), 1u);
        const FolderArt& art = h.library.folder_art.at({0, ""});
        EXPECT_TRUE(art.art_read);
        EXPECT_NE(art.art, 0u);
        for (const Track& track : h.library.tracks) {
            EXPECT_EQ(track.root, 0u);
            EXPECT_EQ(track.art, art.art);
        }
        EXPECT_TRUE(persist::read_index(persist::write_index(h.library)).has_value());
    }
}

TEST(ScanRun, RemovingTheFolderBeingScannedStopsItsScanAndDropsItsWalks) {
    ScanHarness h;
    h.work.walked.push_back(walk_of_folder(tagged_files(1), "first"));
    h.run();
    h.work.walked.push_back(walk_of_folder(tagged_files(40), "second"));
    h.frame();
    h.work.walked.push_back(walk_of_folder(tagged_files(40), "second"));
    h.work.walked.push_back(walk_of_folder(tagged_files(3), "third"));
    ASSERT_EQ(h.work.scan.phase, ScanPhase::Reading);

    scan::remove_folder(h.library, h.work, "dir:/second");
    EXPECT_EQ(h.work.scan.phase, ScanPhase::Idle);
    EXPECT_EQ(h.work.walked.size(), 1u);
    const ScanSummary s = h.run();
    EXPECT_EQ(s.added, 3u);
    ASSERT_EQ(h.library.roots.size(), 2u);
    EXPECT_EQ(h.library.roots[1].key, "dir:/third");
    EXPECT_EQ(h.library.tracks.size(), 4u);
    EXPECT_EQ(h.library.tracks.back().root, 1u);
    EXPECT_TRUE(persist::read_index(persist::write_index(h.library)).has_value());
}

TEST(ScanRun, TheLibraryTakesAtMost65535Folders) {
    ScanHarness h;
    // The library starts nearly full; SLX_FULL_SWEEPS=1 fills it walk by walk.
    const size_t walked = test::sweep_size(2, scan::max_roots);
    for (size_t i = 0; i < scan::max_roots - walked; ++i) {
        h.library.roots.push_back({"dir:/r" + std::to_string(i), "/r" + std::to_string(i), false});
    }
    for (size_t i = scan::max_roots - walked; i < scan::max_roots; ++i) {
        const bool last = i + 1 == scan::max_roots;
        h.work.walked.push_back(
            walk_of_folder(last ? tagged_files(1) : std::vector<FoundFile>{}, "r" + std::to_string(i)));
        h.run();
    }
    ASSERT_EQ(h.library.roots.size(), scan::max_roots);
    ASSERT_EQ(h.library.tracks.size(), 1u);
    EXPECT_EQ(h.library.tracks[0].root, scan::max_roots - 1);

    // One more folder is refused with one line, and changes nothing.
    const uint64_t changes = h.library.change_counter;
    h.work.walked.push_back(walk_of_folder(tagged_files(2), "extra"));
    EXPECT_FALSE(h.frame());
    EXPECT_EQ(h.work.scan.phase, ScanPhase::Idle);
    EXPECT_EQ(h.work.refused, (std::vector<std::string>{"/extra is not added: the library already has 65535 folders"}));
    EXPECT_EQ(h.library.roots.size(), scan::max_roots);
    EXPECT_EQ(h.library.tracks.size(), 1u);
    EXPECT_EQ(h.library.change_counter, changes);

    // A folder the library holds is still scanned, and the index keeps them all.
    h.work.walked.push_back(walk_of_folder(tagged_files(2), "r" + std::to_string(scan::max_roots - 1)));
    EXPECT_EQ(h.run().added, 1u);
    const auto stored = persist::read_index(persist::write_index(h.library));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->roots.size(), scan::max_roots);
    EXPECT_EQ(stored->tracks.size(), 2u);
}

}  // namespace
}  // namespace slx
