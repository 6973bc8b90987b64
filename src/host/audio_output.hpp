#pragma once

// The host's sound output: an ALSA stream drained on its own thread, or a
// silent sink that consumes the ring at the output rate in wall-clock time.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/alsa_pcm.hpp"
#include "host/audio_stream.hpp"
#include "host/clock.hpp"
#include "player/audio_ring.hpp"

namespace slx {

namespace audio {

// Per-stream state of the device callback.
struct CallbackState {
    std::vector<float> scratch;
    std::shared_ptr<AudioRing> ring;
    uint32_t device_channels = 1;
    uint32_t ring_channels = 1;
    uint64_t last_playback_ns = 0;
};

// Fills one device buffer from the ring. `callback_ns` is when the callback
// runs and `playback_ns` when its first frame will be heard. T is one of the
// seven device sample types; U8/U16 are told apart from S8/S16 by signedness.
template <typename T>
void fill_callback(CallbackState& state, std::span<T> out, uint64_t callback_ns, uint64_t playback_ns);

}  // namespace audio

class HostAudioOutput;

namespace audio {
// The device attempt of an open; on success the sink is a device.
std::expected<OutputFormat, std::string> open_output(HostAudioOutput& output, uint32_t rate, uint16_t channels);
}  // namespace audio

class HostAudioOutput final : public AudioOutput {
public:
    HostAudioOutput(bool no_audio, std::shared_ptr<const MonotonicClock> clock = system_clock(),
                    PcmOpener opener = alsa_pcm::open_default);
    ~HostAudioOutput() override;

    OutputFormat open(uint32_t rate, uint16_t channels) override;
    void set_paused(bool paused) override;
    std::string backend_label() const override;
    // The silent sink's step (SilentOutput::tick).
    void tick() override;
    std::optional<int64_t> device_latency_us() const override;
    uint64_t frames_due() const override;

    bool no_audio() const { return no_audio_; }
    // The running device's configuration; none unless the sink is a device.
    std::optional<PcmConfig> device_config() const;

private:
    friend std::expected<OutputFormat, std::string> audio::open_output(HostAudioOutput&, uint32_t, uint16_t);

    struct Closed {};
    struct Device {
        std::unique_ptr<audio::OutputStream> stream;
        std::string name;
    };
    struct Silent {
        MonotonicClock::Instant since;
    };
    using Sink = std::variant<Closed, Device, Silent>;

    double elapsed_since(MonotonicClock::Instant since) const;

    bool no_audio_;
    std::shared_ptr<const MonotonicClock> clock_;
    PcmOpener opener_;
    Sink sink_ = Closed{};
    double silent_carry_ = 0.0;
};

}  // namespace slx
