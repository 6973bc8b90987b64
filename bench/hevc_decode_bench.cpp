// Decoding of the 1080p and 4K HEVC files that bench/hevc_decode.sh makes: inline
// on the caller's thread, and as the decoder factory builds it for the
// player (its own worker thread). The directory comes from SLX_BENCH_MEDIA.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "hevc/decoder/decoder.hpp"
#include "par/decoder_proxy.hpp"
#include "testing/video_bench.hpp"
#include "testing/video_fixture.hpp"

namespace {

using namespace slx;

// The decoder factory's worker path for "hevc".
MediaResult<std::unique_ptr<VideoDecoder>> on_worker(const TrackInfo& track) {
    // The lambda captures the track by value, so it holds its own copy, and it builds the decoder
    // exactly as inline_decoder does; only the path through spawn_decoder_thread differs.
    return par::spawn_decoder_thread([track] { return hevc::HevcDecoder::create(track); });
}

MediaResult<std::unique_ptr<VideoDecoder>> inline_decoder(const TrackInfo& track) {
    return hevc::HevcDecoder::create(track);
}

// make picks inline_decoder or on_worker, so one loop times both paths: the packets are read once,
// and each iteration builds a fresh decoder and decodes every packet.
void decode_file(benchmark::State& state, const char* name,
                 MediaResult<std::unique_ptr<VideoDecoder>> (*make)(const TrackInfo&)) {
    const char* dir = std::getenv("SLX_BENCH_MEDIA");
    if (!dir) {
        state.SkipWithError("SLX_BENCH_MEDIA is not set: run bench/hevc_decode.sh");
        return;
    }
    // Called outside the timed loop, so its cost stays out of every measurement.
    test::install_bench_pool();
    const auto media = test::read_video_packets(std::string(dir) + "/" + name);
    size_t frames = 0;
    for (auto _ : state) {
        auto decoder = make(media.track);
        if (!decoder) {
            state.SkipWithError(decoder.error().to_string().c_str());
            return;
        }
        // decode_counting reports a decode failure through error and not through its count. The
        // run then stops at once, and the return means the frames counter is never set for it.
        std::optional<MediaError> error;
        frames += test::decode_counting(**decoder, media.packets, error);
        if (error) {
            state.SkipWithError(error->to_string().c_str());
            return;
        }
    }
    // kIsRate turns the frames summed over all iterations into frames per second of measured time.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_DecodeHevc_1080p_Inline(benchmark::State& state) { decode_file(state, "hevc_1080p.mp4", inline_decoder); }
// MeasureProcessCPUTime counts the CPU time of every thread in the process, so work done off the
// benchmark's thread shows beside the wall-clock time that UseRealTime reports.
BENCHMARK(BM_DecodeHevc_1080p_Inline)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_DecodeHevc_4k_Inline(benchmark::State& state) { decode_file(state, "hevc_4k.mp4", inline_decoder); }
BENCHMARK(BM_DecodeHevc_4k_Inline)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// This is the only benchmark here built through on_worker; every other file decodes inline.
void BM_DecodeHevc_1080p(benchmark::State& state) { decode_file(state, "hevc_1080p.mp4", on_worker); }
BENCHMARK(BM_DecodeHevc_1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_DecodeHevc_Intra1080p_Inline(benchmark::State& state) {
    decode_file(state, "hevc_intra_1080p.mp4", inline_decoder);
}
BENCHMARK(BM_DecodeHevc_Intra1080p_Inline)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_DecodeHevc_Inter1080p_Inline(benchmark::State& state) {
    decode_file(state, "hevc_inter_1080p.mp4", inline_decoder);
}
BENCHMARK(BM_DecodeHevc_Inter1080p_Inline)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
