// Every committed audio and video fixture, cut short and with flipped bytes,
// played through a session's jobs and audio chain: never a crash, a hang or a
// read-ahead beyond its bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "player/session.hpp"
#include "testing/session_support.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// Fixtures above this size are skipped, so each of the many damaged playthroughs stays short.
constexpr size_t max_fixture_size = 256 * 1024;
constexpr int truncations_per_file = 6;
constexpr int flipped_per_file = 12;
// Caps the passes of one playthrough, so a session that never reports itself finished still
// returns.
constexpr int max_passes = 4'000;

std::vector<std::string> media_fixtures() {
    // Files with these extensions are left out; any other regular file under the test data is fed
    // to a session.
    const std::vector<std::string> skipped = {".sh", ".txt", ".csv", ".json", ".md", ".png", ".jpg", ".yuv", ".py"};
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(test::testdata(""))) {
        if (!entry.is_regular_file() || entry.file_size() > max_fixture_size) continue;
        if (std::ranges::find(skipped, entry.path().extension().string()) != skipped.end()) continue;
        files.push_back(entry.path().string());
    }
    // Sorting fixes the order in which the worker threads claim files, whatever order the
    // directory walk gave.
    std::ranges::sort(files);
    return files;
}

// Plays the bytes to their end as the frame step would, seeking twice on the way.
void play_with_seeks(std::vector<uint8_t> bytes) {
    Session s(test::memory_source(std::move(bytes)), std::make_shared<test::TestDecoders>());
    int seeks = 0;
    for (int pass = 0; pass < max_passes; ++pass) {
        SessionShared& shared = *s.shared;
        // Each pass moves frame-start time on by 50 ms, so pass 40 sits 2 s in. Audio is wanted
        // only on even passes.
        shared.frame_start_us = int64_t{pass} * 50'000;
        shared.frame_budget = true;
        shared.audio_hungry = pass % 2 == 0;
        shared.clock_us = shared.frame_start_us;
        jobs::poll_all(s.jobs);
        // These caps on the packet queues are checked after every poll; they are the read-ahead
        // bounds the test guards.
        ASSERT_LE(shared.audio_packets.size(), 128u);
        ASSERT_LE(shared.video_packets.size(), 384u);
        if (!shared.ready) {
            if (shared.demux_done) return;
            continue;
        }
        if (!s.audio && shared.audio_track) {
            // A track without audio details gives a rate of 0, which is passed to the audio chain
            // unchanged.
            const uint32_t rate = shared.audio_track->audio ? shared.audio_track->audio->sample_rate : 0;
            s.audio.emplace(rate, 2, 1.0);
        }
        while (auto chunk = shared.pop_pcm()) {
            if (s.audio) s.audio->push_block(std::move(*chunk));
        }
        if (s.audio) {
            // Queued audio is thrown away rather than played, but the time lookup still runs over
            // everything pushed so far.
            s.audio->queue.clear();
            (void)s.audio->time_at_position(s.audio->frames_queued);
        }
        shared.frames.clear();
        const bool finished = shared.demux_done && shared.audio_done && shared.video_done && !shared.seek_pending;
        // At most two seeks happen, triggered by the end of play or by passes 40 and 80. The first
        // goes to half the duration, or to 500,000 us when the duration is unknown. The second
        // goes back to 0, and the next trigger ends the playthrough.
        if (finished || pass == 40 || pass == 80) {
            if (seeks == 2) return;
            ++seeks;
            s.seek(seeks == 1 ? shared.duration.value_or(1'000'000) / 2 : 0);
        }
    }
}

void damage_and_play(const std::string& path) {
    const auto original = test::read_file(path);
    play_with_seeks(original);
    // A fixed seed makes the damage to each file repeatable, independent of which thread handles
    // it.
    std::mt19937 rng(4242);
    for (int i = 0; i < truncations_per_file && !original.empty(); ++i)
        play_with_seeks(
            std::vector<uint8_t>(original.begin(), original.begin() + static_cast<ptrdiff_t>(rng() % original.size())));
    for (int i = 0; i < flipped_per_file && !original.empty(); ++i) {
        auto damaged = original;
        // Each damaged copy gets between one and four single-bit flips.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            // Headers sit at the front: aim half the flips there.
            const size_t span = (rng() % 2) ? std::min<size_t>(damaged.size(), 512) : damaged.size();
            damaged[rng() % span] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        play_with_seeks(std::move(damaged));
    }
}

TEST(SessionRobustness, TruncatedAndBitFlippedFixtures) {
    const auto files = media_fixtures();
    ASSERT_FALSE(files.empty());
    // Threads claim fixture indices from this shared counter, so each file is played by exactly
    // one thread.
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    // Uses between one and three threads; a hardware_concurrency of 0 gives one.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 3u);
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < files.size();) {
                SCOPED_TRACE(files[i]);
                damage_and_play(files[i]);
            }
        });
    }
    for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace slx
