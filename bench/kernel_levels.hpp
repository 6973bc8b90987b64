#pragma once

// Registers each timing of a kernel table at each level this processor runs,
// the scalar form first as the twin to compare with: BM_<name>/<level>. A
// level with no form of its own is left out.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/cpu_features.hpp"

namespace slx::bench {

template <class Table, class Timings, class MakeTable>
void register_levels(const Timings& timings, MakeTable make) {
    for (const auto& [name, timing] : timings)
        for (const cpu::Level level : cpu::levels()) {
            const Table table = make(level);
            const Table below =
                level == cpu::Level::Scalar ? table : make(static_cast<cpu::Level>(static_cast<int>(level) - 1));
            if (level != cpu::Level::Scalar && std::memcmp(&table, &below, sizeof table) == 0) continue;
            benchmark::RegisterBenchmark((std::string("BM_") + name + "/" + cpu::name(level)).c_str(),
                                         [timing, table](benchmark::State& s) { timing(s, table); });
        }
}

}  // namespace slx::bench
