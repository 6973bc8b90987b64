// The colour conversion kernel table's entry at every level this processor
// runs (scalar first), on one 1920 x 1080 frame of random samples, 8-bit and
// 10-bit: BM_ConvertRows<format>/<level>, pixels per second.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/picture/color_impl.hpp"
#include "testing/frames.hpp"

namespace {

using namespace slx;

constexpr uint32_t width = 1920, height = 1080;

void convert_rows(benchmark::State& state, const color::detail::Kernels& table, PixelFormat format) {
    auto frame = test::yuv_frame(width, height, format);
    std::mt19937 rng(1);
    test::fill_random(frame, rng);
    if (format == PixelFormat::Yuv420p10)
        for (auto& plane : frame.planes)
            for (size_t i = 1; i < plane.size(); i += 2) plane.bytes()[i] &= 3;
    frame.matrix = ColorMatrix::Bt709;
    const auto k = YuvCoefficients::for_frame(frame);
    std::vector<uint8_t> out(size_t{width} * height * 4);
    for (auto _ : state) {
        table.convert_rows(frame, k, out.data(), 0, height);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

const bool registered = [] {
    for (const auto& [name, format] :
         {std::pair{"8Bit", PixelFormat::Yuv420p8}, std::pair{"10Bit", PixelFormat::Yuv420p10}})
        for (const cpu::Level level : cpu::levels()) {
            const auto table = color::detail::make_kernels(level);
            // A level with no form of its own is the one before it again.
            if (level != cpu::Level::Scalar &&
                table.convert_rows ==
                    color::detail::make_kernels(static_cast<cpu::Level>(static_cast<int>(level) - 1)).convert_rows)
                continue;
            benchmark::RegisterBenchmark((std::string("BM_ConvertRows") + name + "/" + cpu::name(level)).c_str(),
                                         [table, format](benchmark::State& s) { convert_rows(s, table, format); });
        }
    return true;
}();

}  // namespace
