// The library's index at 10,000 and 100,000 synthetic tracks: the rebuild
// of albums and artists, writing and reading the index file; and a save of
// 500 new cover thumbnails with the index through the real storage, in a
// folder under the current directory so the syncs are the build disk's.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/storage_items.hpp"
#include "library/persist/index_file.hpp"
#include "testing/library_catalogue.hpp"
#include "testing/temp_folder.hpp"

namespace {

const slx::Library& library_of(size_t tracks) {
    static std::map<size_t, slx::Library> made;
    auto it = made.find(tracks);
    if (it == made.end()) it = made.emplace(tracks, slx::test::library_catalogue(tracks)).first;
    return it->second;
}

void BM_RebuildIndex(benchmark::State& state) {
    slx::Library lib = library_of(static_cast<size_t>(state.range(0)));
    for (auto _ : state) lib.rebuild_index();
    state.counters["albums"] = static_cast<double>(lib.albums.size());
}
BENCHMARK(BM_RebuildIndex)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_WriteIndex(benchmark::State& state) {
    slx::Library lib = library_of(static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) bytes = slx::persist::write_index(lib).size();
    state.counters["item_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteIndex)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReadIndex(benchmark::State& state) {
    slx::Library lib = library_of(static_cast<size_t>(state.range(0)));
    const std::vector<uint8_t> bytes = slx::persist::write_index(lib);
    for (auto _ : state) benchmark::DoNotOptimize(slx::persist::read_index(bytes));
    state.counters["item_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadIndex)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A first scan's end: 500 new 144 x 144 covers and the index of 5,000 tracks.
void BM_SaveAllCovers(benchmark::State& state) {
    const slx::test::TempFolder folder(std::filesystem::current_path());
    slx::StorageItemStore store(slx::Storage{folder.path()});
    const slx::Library base = library_of(5'000);
    constexpr uint64_t covers = 500;
    uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        slx::Library lib = base;
        for (uint64_t i = 0; i < covers; ++i) {
            const uint64_t key = (round << 32) | (i + 1);
            lib.thumbs.insert(key, slx::Thumb{std::vector<uint8_t>(144 * 144 * 3, uint8_t(i)), 144, 144});
            lib.thumbs.mark_unsaved(key);
            lib.tracks[i].art = key;
        }
        lib.touch_index();
        ++round;
        state.ResumeTiming();
        lib.save_all(store, 0);
        if (lib.index_dirty) state.SkipWithError("save failed");
    }
    state.counters["cover_bytes"] = 9 + 144 * 144 * 3;
}
BENCHMARK(BM_SaveAllCovers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
