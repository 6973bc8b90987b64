// Play-list files of 100,000 entries read and resolved, and a play queue of
// 100,000 entries filled, advanced and thinned out.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "player/listfile.hpp"
#include "player/playlist.hpp"

namespace {

constexpr int entries = 100'000;

// Entries spread over 500 artist folders; for example i = 1234 gives ../Artist 234/Album/1234
// Song.flac. Every path starts with .., so resolving has to step out of the list's own folder.
std::string relative_path(int i) {
    return "../Artist " + std::to_string(i % 500) + "/Album/" + std::to_string(i) + " Song.flac";
}

const std::string& m3u_text() {
    // Built on first use and kept, so building the text is never timed; the EXTINF durations run
    // from 120 to 419 by i % 300.
    static const std::string text = [] {
        std::string t = "#EXTM3U\n";
        for (int i = 0; i < entries; ++i)
            t += "#EXTINF:" + std::to_string(120 + i % 300) + ",Artist - Song " + std::to_string(i) + "\n" +
                 relative_path(i) + "\n";
        return t;
    }();
    return text;
}

const std::string& pls_text() {
    static const std::string text = [] {
        std::string t = "[playlist]\n";
        // PLS keys are numbered from 1, so i runs from 1 to entries, and the trailing
        // NumberOfEntries matches the last key.
        for (int i = 1; i <= entries; ++i) {
            const std::string n = std::to_string(i);
            t += "File" + n + "=" + relative_path(i) + "\nTitle" + n + "=Song " + n + "\nLength" + n + "=" +
                 std::to_string(120 + i % 300) + "\n";
        }
        return t + "NumberOfEntries=" + std::to_string(entries) + "\nVersion=2\n";
    }();
    return text;
}

void parse_and_resolve(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const auto list = slx::listfile::parse(text);
        size_t bytes = 0;
        for (const auto& e : list)
            bytes += slx::listfile::resolve_entry("/home/me/Music/Lists/mix.m3u8", e.path).size();
        benchmark::DoNotOptimize(bytes);
    }
    // Counts only the list text's size, though each pass also resolves every entry.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseAndResolveM3u8(benchmark::State& state) { parse_and_resolve(state, m3u_text()); }
BENCHMARK(BM_ParseAndResolveM3u8)->Unit(benchmark::kMillisecond);

void BM_ParseAndResolvePls(benchmark::State& state) { parse_and_resolve(state, pls_text()); }
BENCHMARK(BM_ParseAndResolvePls)->Unit(benchmark::kMillisecond);

slx::PlayQueue filled_queue(bool shuffle) {
    slx::PlayQueue q;
    // Shuffle is set before any push, with a fixed seed, so every push meets shuffle already on.
    if (shuffle) q.set_shuffle(true, 12345);
    for (int i = 0; i < entries; ++i) q.push(relative_path(i), "Song", std::nullopt);
    return q;
}

// Argument: 1 with shuffle on.
void BM_QueuePush(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(filled_queue(state.range(0) != 0));
}
BENCHMARK(BM_QueuePush)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QueueAdvance1000(benchmark::State& state) {
    // The queue lives across iterations, so the advances add up: after 100 iterations 100,000
    // steps have been taken, and repeat All is set for runs that pass the end.
    slx::PlayQueue q = filled_queue(state.range(0) != 0);
    q.set_repeat(slx::RepeatMode::All);
    q.next();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(q.advance());
}
BENCHMARK(BM_QueueAdvance1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QueueRemove1000(benchmark::State& state) {
    const slx::PlayQueue full = filled_queue(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy each iteration, outside the timing, with the current entry put halfway
        // through the play order; the timed removals then ask for ids 97, 194 and so on up to
        // 97,000.
        slx::PlayQueue q = full;
        q.jump_to(q.order()[entries / 2]);
        state.ResumeTiming();
        for (uint32_t id = 1; id <= 1000; ++id) benchmark::DoNotOptimize(q.remove(id * 97));
    }
}
BENCHMARK(BM_QueueRemove1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
