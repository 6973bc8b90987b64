// Converting a finished 1920 x 1080 RGBA canvas into the window's surface:
// the XRGB8888 words of X11's shared-memory image (the one-pass fast path),
// and another surface format through SDL_ConvertPixels.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "desktop/presenter.hpp"

namespace {

void BM_CopyToSurface(benchmark::State& state) {
    constexpr uint32_t width = 1920, height = 1080;
    const auto format = static_cast<uint32_t>(state.range(0));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
    std::vector<uint8_t> canvas(size_t{width} * height * 4);
    for (size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<uint8_t>(i * 31);
    for (auto _ : state) {
        slx::desktop::copy_to_surface(canvas, width, height, *surface);
        benchmark::DoNotOptimize(surface->pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_CopyToSurface)
    ->ArgName("format")
    ->Arg(SDL_PIXELFORMAT_XRGB8888)
    ->Arg(SDL_PIXELFORMAT_XBGR8888)
    ->Unit(benchmark::kMillisecond);

}  // namespace
