// slx-probe analyze FILE: the visualizer's analysis of the first audio track,
// each decoded chunk pushed at its own rate with its time, as CSV with the
// header below and floats as %.9g. slx-probe analyze --bands RATE: the band
// table at that rate, one line j,first_bin,last_bin per band.

#include <cstdio>

#include "commands.hpp"
#include "core/dsp/analyzer.hpp"

namespace slx::probe {

namespace {

int print_bands(const std::string& rate_text) {
    const auto rate = parse_number<uint32_t>(rate_text);
    if (!rate) return fail_usage("analyze --bands takes a RATE in Hz");
    const auto bins = Analyzer::bands_for(*rate);
    for (size_t j = 0; j < bins.size(); ++j)
        std::printf("%zu,%llu,%llu\n", j, static_cast<unsigned long long>(bins[j].first),
                    static_cast<unsigned long long>(bins[j].second));
    return exit_ok;
}

void print_frame(const AnalysisFrame& f) {
    std::printf("%lld,%.9g,%.9g,%.9g,%.9g,%.9g,%u,%.9g,%.9g", static_cast<long long>(f.time_us), f.rms, f.peak, f.bass,
                f.mid, f.treble, unsigned{f.beat}, f.beat_strength, f.tempo_bpm);
    for (float band : f.bands) std::printf(",%.9g", band);
    std::putchar('\n');
}

}  // namespace

int run_analyze(std::span<const std::string> args) {
    if (args.size() == 2 && args[0] == "--bands") return print_bands(args[1]);
    if (args.size() != 1 || args[0].starts_with("--")) return fail_usage("analyze takes one FILE, or --bands RATE");
    std::printf("time_us,rms,peak,bass,mid,treble,beat,beat_strength,tempo_bpm");
    for (size_t j = 0; j < analysis_band_count; ++j) std::printf(",b%zu", j);
    std::putchar('\n');
    std::optional<Analyzer> analyzer;
    uint32_t analyzer_rate = 0;
    std::vector<AnalysisFrame> frames;
    const auto push = [&](const AudioChunk& chunk) {
        if (!analyzer || chunk.sample_rate != analyzer_rate) {
            analyzer.emplace(chunk.sample_rate);
            analyzer_rate = chunk.sample_rate;
        }
        frames.clear();
        analyzer->push(chunk.samples, chunk.channels, chunk.pts, frames);
        for (const AnalysisFrame& f : frames) print_frame(f);
    };
    if (!decode_first_audio_track(args[0], push)) return exit_failure;
    if (std::fflush(stdout) != 0) return fail("cannot write the analysis");
    return exit_ok;
}

}  // namespace slx::probe
