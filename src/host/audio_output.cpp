/*
 * Runs the host audio output as one of three sinks: closed, a device stream, or a silent sink that
 * consumes the ring at the clock's rate so that playback keeps time without sound. open tears down
 * the old sink, tries the device through open_output unless audio is disabled, and on failure
 * prints one line and falls back to the silent sink at the requested format. The silent sink
 * advances only when tick is called: tick discards what the elapsed time would have played and
 * carries the fractional frame between calls.
 */
#include "host/audio_output.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/arith.hpp"
#include "host/audio_stream.hpp"

namespace slx {

namespace {

// The resampler's bounds; a device outside them is refused.
constexpr uint32_t min_rate = 1'000;
constexpr uint32_t max_rate = 768'000;

constexpr uint32_t default_rate = 48'000;
constexpr uint16_t default_channels = 2;

}  // namespace

HostAudioOutput::HostAudioOutput(bool no_audio, std::shared_ptr<const MonotonicClock> clock, PcmOpener opener)
    : no_audio_(no_audio), clock_(std::move(clock)), opener_(std::move(opener)) {}

HostAudioOutput::~HostAudioOutput() = default;

// A clock reading at or before since yields 0, so the elapsed time is never negative.
double HostAudioOutput::elapsed_since(MonotonicClock::Instant since) const {
    const auto elapsed = clock_->now() - since;
    if (elapsed.count() <= 0) return 0.0;
    return std::chrono::duration<double>(elapsed).count();
}

OutputFormat HostAudioOutput::open(uint32_t rate, uint16_t channels) {
    // The old stream's thread is joined before the ring is reset.
    sink_ = Closed{};
    OutputFormat result{rate, channels};
    bool device = false;
    if (!no_audio_) {
        if (auto opened = audio::open_output(*this, rate, channels)) {
            result = *opened;
            device = true;
        } else {
            std::fprintf(stderr, "solvane: no sound (%s); playing silently\n", opened.error().c_str());
        }
    }
    // A device open has already reset the ring to the device's format.
    if (!device) {
        begin_format(result);
        // since starts at the current time, so the silent sink consumes nothing for the time
        // before open.
        sink_ = Silent{clock_->now()};
    }
    // A fractional frame left from the previous stream does not belong to the new format.
    silent_carry_ = 0.0;
    return result;
}

void HostAudioOutput::set_paused(bool paused) {
    // Ticking first accounts for the time up to now under the old pause state before that state
    // changes.
    tick();
    ring()->paused.store(paused);
    if (auto* silent = std::get_if<Silent>(&sink_)) silent->since = clock_->now();
}

std::string HostAudioOutput::backend_label() const {
    if (const auto* device = std::get_if<Device>(&sink_)) return "alsa:" + device->name;
    if (std::holds_alternative<Silent>(sink_)) return "none";
    return "closed";
}

void HostAudioOutput::tick() {
    auto* silent = std::get_if<Silent>(&sink_);
    if (!silent) return;
    const double elapsed = elapsed_since(silent->since);
    // since moves forward even while paused, so paused time is never consumed later.
    silent->since = clock_->now();
    const auto fmt = format();
    if (ring()->paused.load() || !fmt) return;
    // The frames due include the carried fraction: at 48,000 Hz, 0.01001 s gives 480.48, so 480
    // frames are consumed and 0.48 is carried.
    const double x = fmt->rate * elapsed + silent_carry_;
    const uint64_t e = sat_cast<uint64_t>(x);
    silent_carry_ = x - static_cast<double>(e);
    const uint64_t c = std::max<uint64_t>(fmt->channels, 1);
    // discard may take fewer samples than asked when the ring holds fewer; frames_played counts
    // only the whole frames actually consumed.
    const uint64_t consumed = ring()->discard(sat_mul(e, c));
    ring()->frames_played.fetch_add(consumed / c);
}

uint64_t HostAudioOutput::frames_due() const {
    const auto* silent = std::get_if<Silent>(&sink_);
    const auto fmt = format();
    if (!silent || !fmt) return 0;
    // Gives the same count tick would consume now, without changing any state.
    return sat_cast<uint64_t>(fmt->rate * elapsed_since(silent->since) + silent_carry_);
}

std::optional<int64_t> HostAudioOutput::device_latency_us() const {
    if (!std::holds_alternative<Device>(sink_)) return std::nullopt;
    return ring()->latency_us.load();
}

std::optional<PcmConfig> HostAudioOutput::device_config() const {
    const auto* device = std::get_if<Device>(&sink_);
    if (!device) return std::nullopt;
    return device->stream->config();
}

namespace audio {

std::expected<OutputFormat, std::string> open_output(HostAudioOutput& output, uint32_t rate, uint16_t channels) {
    auto opened = output.opener_();
    if (!opened) return std::unexpected(opened.error());
    std::unique_ptr<PcmDevice> device = std::move(*opened);
    const std::string name = device->name();

    uint32_t chosen_rate = rate;
    uint16_t chosen_channels = channels;
    // If the device refuses the source's own rate and channel count, the device's values nearest
    // to 2 channels and 48,000 Hz are used instead.
    if (!device->accepts(rate, channels)) {
        const auto ch = device->nearest_channels(default_channels);
        if (!ch) return std::unexpected(ch.error());
        const auto r = device->nearest_rate(*ch, default_rate);
        if (!r) return std::unexpected(r.error());
        chosen_rate = *r;
        chosen_channels = *ch;
    }
    if (chosen_rate < min_rate || chosen_rate > max_rate) return std::unexpected("unusable sample rate");
    if (chosen_channels == 0) return std::unexpected("no channels");

    // The ring carries no more channels than both the source and the device have, and at least 1:
    // a 6-channel source on a 2-channel device gives a 2-channel ring.
    const uint16_t ring_channels = std::max<uint16_t>(std::min(chosen_channels, channels), 1);
    // Takes the first format, in preference order, that the device accepts.
    const auto* format =
        std::ranges::find_if(preferred_formats, [&](SampleFormat f) { return device->accepts_format(f); });
    if (format == std::end(preferred_formats))
        return std::unexpected("unsupported sample format " + device->first_format_name());

    const auto config = device->configure(chosen_rate, chosen_channels, *format);
    if (!config) return std::unexpected(config.error());
    // The rate is checked again because configure's nearest-rate setting can move it.
    if (config->rate < min_rate || config->rate > max_rate) return std::unexpected("unusable sample rate");
    const OutputFormat result{config->rate, ring_channels};
    // The ring is reset to the final format before the stream starts reading from it.
    output.begin_format(result);

    auto stream = OutputStream::start(std::move(device), *config, output.ring(), ring_channels);
    if (!stream) return std::unexpected(stream.error());
    // The sink changes only when every step succeeds; on any earlier failure the device is
    // released by its unique_ptr and open falls back to silence.
    output.sink_ = HostAudioOutput::Device{std::move(*stream), name};
    return result;
}

}  // namespace audio

}  // namespace slx
