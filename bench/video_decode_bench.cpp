// Decoding of the 1080p AV1 and VP9 files that bench/video_decode.sh makes,
// each decoder behind its worker-thread proxy as in playback. The directory
// comes from SLX_BENCH_MEDIA, the pool size from SLX_BENCH_THREADS.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "codec_av1/av1_decoder.hpp"
#include "codec_vp9/vp9_decoder.hpp"
#include "core/picture/plane_copy.hpp"
#include "par/decoder_proxy.hpp"
#include "par/worker_pool.hpp"
#include "testing/video_fixture.hpp"

namespace {

using namespace slx;

void install_pool_once() {
    static const bool installed = [] {
        keep_plane_blocks_in_heap();
        const char* threads = std::getenv("SLX_BENCH_THREADS");
        const size_t n = threads ? std::strtoul(threads, nullptr, 10) : par::WorkerPool::default_workers();
        par::install_pool(*new par::WorkerPool(n > 0 ? n : 1));
        return true;
    }();
    (void)installed;
}

std::unique_ptr<VideoDecoder> proxy_for(const TrackInfo& track) {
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
    install_pool_once();
    const auto media = test::read_video_packets(std::string(dir) + "/" + file);
    size_t frames = 0;
    for (auto _ : state) {
        auto decoder = proxy_for(media.track);
        auto take = [&] {
            while (auto frame = decoder->receive_frame()) ++frames;
        };
        for (const auto& packet : media.packets) {
            if (auto r = decoder->send_packet(packet); !r) state.SkipWithError(r.error().to_string().c_str());
            take();
        }
        (void)decoder->drain();
        while (decoder->queued() > 0) {
            take();
            // Every half millisecond: fine against a run of hundreds, and few
            // enough wake-ups not to take CPU from the decoder on a busy machine.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        take();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_DecodeAv1_1080p(benchmark::State& state) { decode_file(state, "av1_1080p.webm"); }
void BM_DecodeVp9_1080p(benchmark::State& state) { decode_file(state, "vp9_1080p.webm"); }

BENCHMARK(BM_DecodeAv1_1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeVp9_1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
