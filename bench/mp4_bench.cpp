// Opening MP4 files and reading every packet, from files on disk. The media
// are too big to commit: bench/mp4_media.sh makes them into a folder that
// SLX_MP4_BENCH_DIR names (aac-10min.m4a, h264-1080p.mp4).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "demux/demuxer.hpp"
#include "host/file_source.hpp"

namespace {

// Joins the folder named by SLX_MP4_BENCH_DIR with the file name. When the variable is unset, the
// path becomes the name directly under the root folder.
std::string media_path(const char* name) {
    const char* dir = std::getenv("SLX_MP4_BENCH_DIR");
    return std::string(dir ? dir : "") + "/" + name;
}

// Opens the file, then a demuxer over it. Either failure is reported through SkipWithError and
// turned into an empty result, and every caller returns on an empty result so that a skipped
// benchmark stops iterating.
std::optional<slx::Demuxer> open(benchmark::State& state, const std::string& path) {
    auto source = slx::source::open_file(path);
    if (!source) {
        // The source error is kept and the media script is named after it, so a missing media
        // folder explains itself in the report.
        state.SkipWithError((source.error() + " (run bench/mp4_media.sh)").c_str());
        return std::nullopt;
    }
    auto demuxer = slx::Demuxer::open(std::move(*source), false);
    if (!demuxer) {
        state.SkipWithError(demuxer.error().to_string().c_str());
        return std::nullopt;
    }
    return std::move(*demuxer);
}

// Each iteration opens the file afresh and drops the demuxer at the end of the loop body. The time
// therefore covers opening the file, parsing the container and tearing it down; reading the track
// count keeps the open from being optimised away.
void BM_Mp4Open(benchmark::State& state, const char* name) {
    const std::string path = media_path(name);
    for (auto _ : state) {
        auto demuxer = open(state, path);
        if (!demuxer) return;
        benchmark::DoNotOptimize(demuxer->tracks().size());
    }
}

void BM_Mp4OpenAndReadAll(benchmark::State& state, const char* name) {
    const std::string path = media_path(name);
    int64_t packets = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        auto demuxer = open(state, path);
        if (!demuxer) return;
        // Reads until the demuxer returns a successful but empty packet, the end of the stream. An
        // error result skips the whole benchmark instead.
        for (;;) {
            auto packet = demuxer->read_packet();
            if (!packet) {
                state.SkipWithError(packet.error().to_string().c_str());
                return;
            }
            if (!*packet) break;
            ++packets;
            bytes += static_cast<int64_t>((*packet)->data.size());
        }
    }
    // Both totals run across all iterations. SetBytesProcessed turns the byte total into a rate,
    // and kAvgIterations divides the packet total by the iteration count: two iterations of 30,000
    // packets each report 30,000.
    state.SetBytesProcessed(bytes);
    state.counters["packets"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kAvgIterations);
}

// BENCHMARK_CAPTURE passes the file name as the extra argument; the second word becomes the case's
// name in the report.
BENCHMARK_CAPTURE(BM_Mp4Open, aac_10min, "aac-10min.m4a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp4Open, h264_1080p, "h264-1080p.mp4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp4OpenAndReadAll, aac_10min, "aac-10min.m4a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp4OpenAndReadAll, h264_1080p, "h264-1080p.mp4")->Unit(benchmark::kMillisecond);

}  // namespace
