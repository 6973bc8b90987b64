/*
 * Times one tick-to-microseconds conversion with the fraction {1001, 30000} and a tick count that
 * grows each call.
 */
#include <benchmark/benchmark.h>

#include "core/time.hpp"

namespace {

void BM_ToMicros(benchmark::State& state) {
    int64_t ticks = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(slx::time::to_micros({1001, 30000}, ++ticks));
    }
}
BENCHMARK(BM_ToMicros);

}  // namespace
