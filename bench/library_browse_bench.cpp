// What the library screens ask of a library of 100,000 synthetic tracks:
// every sort order, searches of one to three words, importing a list file of
// 10,000 entries, and recording a play when the history is full.

#include <benchmark/benchmark.h>

#include "library/keep/history.hpp"
#include "testing/library_catalogue.hpp"

namespace {

constexpr size_t catalogue_tracks = 100'000;

const slx::Library& catalogue() {
    static const slx::Library made = slx::test::library_catalogue(catalogue_tracks);
    return made;
}

void BM_SortedTrackKeys(benchmark::State& state) {
    const slx::Library& lib = catalogue();
    const auto mode = static_cast<slx::SortMode>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(lib.sorted_track_keys(mode, true));
}
BENCHMARK(BM_SortedTrackKeys)
    ->ArgName("mode")
    ->DenseRange(static_cast<int>(slx::SortMode::Title), static_cast<int>(slx::SortMode::LastPlayed))
    ->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
    static constexpr const char* queries[] = {"band", "band live", "band live track"};
    const slx::Library& lib = catalogue();
    const char* query = queries[state.range(0) - 1];
    size_t found = 0;
    for (auto _ : state) found = lib.search(query).tracks.size();
    state.counters["tracks_found"] = static_cast<double>(found);
}
BENCHMARK(BM_Search)->ArgName("words")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// The catalogue with every file named by its track number alone, as rips
// often are: about 8,000 tracks share each name.
const slx::Library& numbered_catalogue() {
    static const slx::Library made = [] {
        slx::Library lib = catalogue();
        for (slx::Track& t : lib.tracks) {
            t.path = t.path.substr(0, t.path.rfind('/') + 1) + std::to_string(t.track_no) + ".flac";
            t.file_path = "/music/" + t.path;
        }
        lib.rebuild_index();
        return lib;
    }();
    return made;
}

// A list of 10,000 entries: absolute paths of library tracks, and every
// tenth one a path the library does not have. Argument: 1 for the catalogue
// whose file names are track numbers.
void BM_ImportPlaylist(benchmark::State& state) {
    const slx::Library& base = state.range(0) != 0 ? numbered_catalogue() : catalogue();
    std::string text = "#EXTM3U\n";
    for (size_t i = 0; i < 10'000; ++i) {
        const slx::Track& t = base.tracks[(i * 7919) % base.tracks.size()];
        text += "#EXTINF:200," + t.title + "\n";
        text += i % 10 == 9 ? "/elsewhere/" + std::to_string(i) + ".mp3\n" : t.file_path + "\n";
    }
    slx::Library lib = base;
    size_t resolved = 0;
    for (auto _ : state) {
        const uint32_t id = lib.import_playlist("mix", text, "");
        state.PauseTiming();
        resolved = lib.find_playlist(id)->track_ids().size();
        lib.delete_playlist(id);
        state.ResumeTiming();
    }
    state.counters["list_bytes"] = static_cast<double>(text.size());
    state.counters["resolved"] = static_cast<double>(resolved);
}
BENCHMARK(BM_ImportPlaylist)->ArgName("numbered_names")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RecordPlayAtFullHistory(benchmark::State& state) {
    slx::Library lib = catalogue();
    int64_t played_at = 1'700'000'000;
    for (size_t i = 0; i < slx::library::max_history_entries; ++i) {
        lib.record_play(lib.tracks[(i * 7919) % lib.tracks.size()].id, played_at++, 180'000, true);
    }
    size_t i = 0;
    for (auto _ : state) lib.record_play(lib.tracks[(i++ * 7919) % lib.tracks.size()].id, played_at++, 180'000, true);
    state.counters["history"] = static_cast<double>(lib.history.size());
}
BENCHMARK(BM_RecordPlayAtFullHistory)->Unit(benchmark::kMicrosecond);

}  // namespace
