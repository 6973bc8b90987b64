// Atomic writes of stored items: a position-sized item, a library file and a
// large cover, each synced to the disk. Runs in a folder under the current
// directory, so the figures are those of the disk the program is built on
// (/tmp may be a RAM disk where a sync costs nothing).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/storage.hpp"
#include "testing/temp_folder.hpp"

namespace {

void BM_WriteAtomic(benchmark::State& state) {
    const slx::test::TempFolder folder(std::filesystem::current_path());
    const slx::Storage storage{folder.path()};
    std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5a);
    for (auto _ : state) {
        bytes[0] ^= 1;
        if (!slx::storage::write_atomic(storage, "session/position", bytes)) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WriteAtomic)->Arg(200)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Read(benchmark::State& state) {
    const slx::test::TempFolder folder(std::filesystem::current_path());
    const slx::Storage storage{folder.path()};
    const std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5a);
    slx::storage::write_atomic(storage, "library/index", bytes);
    for (auto _ : state) benchmark::DoNotOptimize(slx::storage::read(storage, "library/index"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Read)->Arg(200)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
