// Inline decoding of the 1080p H.264 files that bench/h264_decode.sh makes
// (Baseline intra-only and P-only, High with B pictures), on the caller's thread. The directory comes
// from SLX_BENCH_MEDIA.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "h264/decoder/decoder.hpp"
#include "testing/video_fixture.hpp"

namespace {

using namespace slx;

// The file is read in full before the timed loop, so reading it is never measured; each iteration
// then decodes every packet once.
void decode_file(benchmark::State& state, const char* name) {
    const char* dir = std::getenv("SLX_BENCH_MEDIA");
    if (!dir) {
        state.SkipWithError("SLX_BENCH_MEDIA is not set: run bench/h264_decode.sh");
        return;
    }
    const auto media = test::read_video_packets(std::string(dir) + "/" + name);
    size_t frames = 0;
    for (auto _ : state) {
        // A fresh decoder in each iteration starts every pass at the first packet with no state
        // left over from the pass before, and building it counts in the measured time.
        auto decoder = h264::H264Decoder::create(media.track, {}, {});
        if (!decoder) {
            state.SkipWithError(decoder.error().to_string().c_str());
            return;
        }
        // Frames add up across iterations, and a failed creation ends the run with the error's
        // text instead.
        frames += test::decode_all(**decoder, media.packets).frames.size();
    }
    // kIsRate reports the summed frame count per second of measured time.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_DecodeH264Intra_1080p(benchmark::State& state) { decode_file(state, "h264_intra_1080p.mp4"); }
// With UseRealTime the benchmark reports wall-clock time rather than the main thread's CPU time.
BENCHMARK(BM_DecodeH264Intra_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeH264P_1080p(benchmark::State& state) { decode_file(state, "h264_p_1080p.mp4"); }
BENCHMARK(BM_DecodeH264P_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeH264High_1080p(benchmark::State& state) { decode_file(state, "h264_1080p.mp4"); }
BENCHMARK(BM_DecodeH264High_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
