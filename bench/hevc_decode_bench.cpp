// Inline decoding of the 1080p HEVC files that bench/hevc_decode.sh makes:
// intra-only, and P and B pictures. The directory comes from SLX_BENCH_MEDIA.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "hevc/decoder/decoder.hpp"
#include "testing/video_bench.hpp"
#include "testing/video_fixture.hpp"

namespace {

using namespace slx;

void decode_file(benchmark::State& state, const char* name) {
    const char* dir = std::getenv("SLX_BENCH_MEDIA");
    if (!dir) {
        state.SkipWithError("SLX_BENCH_MEDIA is not set: run bench/hevc_decode.sh");
        return;
    }
    const auto media = test::read_video_packets(std::string(dir) + "/" + name);
    size_t frames = 0;
    for (auto _ : state) {
        auto decoder = hevc::HevcDecoder::create(media.track);
        if (!decoder) {
            state.SkipWithError(decoder.error().to_string().c_str());
            return;
        }
        std::optional<MediaError> error;
        frames += test::decode_counting(**decoder, media.packets, error);
        if (error) {
            state.SkipWithError(error->to_string().c_str());
            return;
        }
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
void BM_DecodeHevc_Intra1080p_Inline(benchmark::State& state) { decode_file(state, "hevc_intra_1080p.mp4"); }
BENCHMARK(BM_DecodeHevc_Intra1080p_Inline)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_DecodeHevc_Inter1080p_Inline(benchmark::State& state) { decode_file(state, "hevc_inter_1080p.mp4"); }
BENCHMARK(BM_DecodeHevc_Inter1080p_Inline)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
