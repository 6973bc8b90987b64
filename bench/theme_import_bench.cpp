// Theme import of pasted style sheets: a generated 2 MiB sheet of plain rules
// and 5,000 custom properties with var() chains, and a small sheet whose
// references fan out until the resolution caps stop them.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/theming/css.hpp"
#include "ui/theming/token_import.hpp"

namespace {

using namespace slx;

constexpr size_t property_count = 5000;
constexpr size_t sheet_size = 2 * 1024 * 1024;

// Every tenth property holds a colour; the nine after it reach it through a
// chain of var() references of growing length.
std::string large_sheet() {
    std::string sheet = ":root {\n  --background: #0b0b12;\n  --foreground: #f4f4f8;\n  --primary: var(--p0);\n";
    for (size_t i = 0; i < property_count; ++i) {
        sheet += "  --p" + std::to_string(i) + ": ";
        sheet += i % 10 == 0 ? "#" + std::to_string(100000 + i % 900000) : "var(--p" + std::to_string(i - 1) + ")";
        sheet += ";\n";
    }
    sheet += "}\n.dark { --background: #050508; }\n";
    for (size_t i = 0; sheet.size() < sheet_size; ++i)
        sheet += ".rule-" + std::to_string(i) + " > a:hover { color: red; padding: 4px 8px; margin: 0 auto; }\n";
    return sheet;
}

std::string fan_out_sheet() {
    std::string sheet = ":root { --background: #000; --foreground: #fff; --primary: var(--f0); ";
    for (int i = 0; i < 9; ++i) {
        sheet += "--f" + std::to_string(i) + ":";
        for (int k = 0; k < 8; ++k) sheet += " var(--f" + std::to_string(i + 1) + ",)";
        sheet += "; ";
    }
    while (sheet.size() < 4096) sheet += "--pad" + std::to_string(sheet.size()) + ": var(--f0); ";
    return sheet + "}";
}

void run_import(benchmark::State& state, const std::vector<std::string>& sheets) {
    for (auto _ : state) {
        auto theme = theme::import_tokens(sheets, "Bench");
        benchmark::DoNotOptimize(theme);
    }
    size_t bytes = 0;
    for (const std::string& s : sheets) bytes += s.size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ImportLargeSheet(benchmark::State& state) { run_import(state, {large_sheet()}); }
BENCHMARK(BM_ImportLargeSheet)->Unit(benchmark::kMillisecond);

void BM_ParseLargeSheet(benchmark::State& state) {
    const std::string sheet = large_sheet();
    for (auto _ : state) {
        StyleSheet parsed = css::parse_style_sheet(sheet);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.size()));
}
BENCHMARK(BM_ParseLargeSheet)->Unit(benchmark::kMillisecond);

void BM_ImportFanOutSheet(benchmark::State& state) { run_import(state, {fan_out_sheet()}); }
BENCHMARK(BM_ImportFanOutSheet)->Unit(benchmark::kMillisecond);

}  // namespace
