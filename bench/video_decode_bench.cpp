// Decoding of the 1080p AV1 and VP9 files that bench/video_decode.sh makes,
// each decoder behind its worker-thread proxy as in playback. The directory
// comes from SLX_BENCH_MEDIA, the pool size from SLX_BENCH_THREADS.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "codec_av1/av1_decoder.hpp"
#include "codec_vp9/vp9_decoder.hpp"
#include "par/decoder_proxy.hpp"
#include "testing/video_bench.hpp"
#include "testing/video_fixture.hpp"

namespace {

using namespace slx;

std::unique_ptr<VideoDecoder> proxy_for(const TrackInfo& track) {
    // The factory runs on the decoder's own thread and copies the track into the lambda; any codec
    // other than "av1" gets the VP9 decoder.
    return par::spawn_decoder_thread([track]() -> MediaResult<std::unique_ptr<VideoDecoder>> {
        return track.codec == "av1" ? Av1Decoder::create(track) : Vp9Decoder::create(track);
    });
}

void decode_file(benchmark::State& state, const char* file) {
    const char* dir = std::getenv("SLX_BENCH_MEDIA");
    if (!dir) {
        state.SkipWithError("SLX_BENCH_MEDIA is not set: run bench/video_decode.sh");
        return;
    }
    // The pool is installed and the packets are read before the loop, so only decoding is timed.
    test::install_bench_pool();
    const auto media = test::read_video_packets(std::string(dir) + "/" + file);
    size_t frames = 0;
    for (auto _ : state) {
        // A fresh decoder each iteration, so its start-up counts in every measured pass.
        auto decoder = proxy_for(media.track);
        std::optional<MediaError> error;
        frames += test::decode_counting(*decoder, media.packets, error);
        if (error) state.SkipWithError(error->to_string().c_str());
    }
    // The frames are summed over all iterations; kIsRate divides them by the elapsed time, giving
    // frames per second.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_DecodeAv1_1080p(benchmark::State& state) { decode_file(state, "av1_1080p.webm"); }
void BM_DecodeVp9_1080p(benchmark::State& state) { decode_file(state, "vp9_1080p.webm"); }

// Decoding runs on worker threads, so wall time is measured and CPU time is taken for the whole
// process.
BENCHMARK(BM_DecodeAv1_1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeVp9_1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
