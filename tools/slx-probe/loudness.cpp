// slx-probe loudness FILE: decodes the first audio track through the loudness
// meter and prints, on one line,
// integrated_lufs=X true_peak_dbtp=Y sample_peak_dbfs=Z
// ("-inf" where nothing was measured or the peak is 0).

#include <cmath>
#include <cstdio>

#include "commands.hpp"
#include "core/dsp/loudness.hpp"

namespace slx::probe {

namespace {

double decibels(float linear) { return 20.0 * std::log10(static_cast<double>(linear)); }

}  // namespace

int run_loudness(std::span<const std::string> args) {
    if (args.size() != 1) return fail_usage("loudness takes one FILE");
    // Made from the first chunk; chunks in another format are left out, as
    // one meter measures one rate and layout.
    std::optional<LoudnessMeter> meter;
    const auto measure = [&](const AudioChunk& c) {
        if (!meter) meter = LoudnessMeter(c.sample_rate, c.channels).with_true_peak();
        if (c.sample_rate == meter->sample_rate() && c.channels == meter->channels()) meter->process(c.samples);
    };
    if (!decode_first_audio_track(args[0], measure)) return exit_failure;

    const double integrated = meter && meter->integrated() ? *meter->integrated() : -INFINITY;
    const double true_peak = meter ? decibels(meter->true_peak().value_or(0.0f)) : -INFINITY;
    const double sample_peak = meter ? decibels(meter->sample_peak()) : -INFINITY;
    std::printf("integrated_lufs=%.2f true_peak_dbtp=%.2f sample_peak_dbfs=%.2f\n", integrated, true_peak, sample_peak);
    return exit_ok;
}

}  // namespace slx::probe
