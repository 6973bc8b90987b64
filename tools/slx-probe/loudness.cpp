// slx-probe loudness FILE: decodes the first audio track through the loudness
// meter and prints, on one line,
// integrated_lufs=X true_peak_dbtp=Y sample_peak_dbfs=Z
// ("-inf" where nothing was measured or the peak is 0).

#include <cmath>
#include <cstdio>

#include "codec_audio/chain.hpp"
#include "commands.hpp"
#include "core/loudness.hpp"

namespace slx::probe {

namespace {

double decibels(float linear) { return 20.0 * std::log10(static_cast<double>(linear)); }

}  // namespace

int run_loudness(std::span<const std::string> args) {
    if (args.size() != 1) return fail_usage("loudness takes one FILE");
    auto demuxer = open_media(args[0]);
    if (!demuxer) return exit_failure;

    const TrackInfo* track = first_track(*demuxer, TrackKind::Audio);
    if (!track) return fail("no audio track");
    auto decoder = chain::new_audio_decoder(*track);
    if (!decoder) return fail(decoder.error().to_string());

    // Made from the first chunk; chunks in another format are left out, as
    // one meter measures one rate and layout.
    std::optional<LoudnessMeter> meter;
    const auto measure_queued = [&]() -> MediaResult<void> {
        for (;;) {
            auto chunk = (*decoder)->next_chunk();
            if (!chunk) return std::unexpected(chunk.error());
            if (!*chunk) return {};
            const AudioChunk& c = **chunk;
            if (!meter) meter = LoudnessMeter(c.sample_rate, c.channels).with_true_peak();
            if (c.sample_rate == meter->sample_rate() && c.channels == meter->channels()) meter->process(c.samples);
        }
    };

    const uint32_t id = track->id;
    for (;;) {
        auto packet = demuxer->read_packet();
        if (!packet) return fail(packet.error().to_string());
        if (!*packet) break;
        if ((*packet)->track_id != id) continue;
        if (auto done = (*decoder)->decode(**packet); !done) return fail(done.error().to_string());
        if (auto done = measure_queued(); !done) return fail(done.error().to_string());
    }

    const double integrated = meter && meter->integrated() ? *meter->integrated() : -INFINITY;
    const double true_peak = meter ? decibels(meter->true_peak().value_or(0.0f)) : -INFINITY;
    const double sample_peak = meter ? decibels(meter->sample_peak()) : -INFINITY;
    std::printf("integrated_lufs=%.2f true_peak_dbtp=%.2f sample_peak_dbfs=%.2f\n", integrated, true_peak, sample_peak);
    return exit_ok;
}

}  // namespace slx::probe
