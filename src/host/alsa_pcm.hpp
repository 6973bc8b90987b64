#pragma once

// A playback PCM behind an interface of our own, so the output thread and the
// open path can be tested against a fake device. The ALSA implementation opens
// the "default" PCM without blocking.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace slx {

// The device sample formats we can convert to, in the order we prefer them.
enum class SampleFormat { F32, S32, S16, F64, S8, U16, U8 };
inline constexpr SampleFormat preferred_formats[] = {SampleFormat::F32, SampleFormat::S32, SampleFormat::S16,
                                                     SampleFormat::F64, SampleFormat::S8,  SampleFormat::U16,
                                                     SampleFormat::U8};

// What a configured stream runs with; sizes in frames.
struct PcmConfig {
    uint32_t rate = 0;
    uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;
    uint64_t buffer_frames = 0;
    uint64_t period_frames = 0;
};

// One opened playback device. Results below 0 are negative errno values, as
// ALSA gives them.
class PcmDevice {
public:
    virtual ~PcmDevice() = default;

    virtual std::string name() const = 0;
    // Whether the device takes this channel count together with this rate.
    virtual bool accepts(uint32_t rate, uint16_t channels) = 0;
    // The channel count nearest 2 and the rate nearest 48,000 Hz it takes.
    virtual std::expected<uint16_t, std::string> nearest_channels(uint16_t wanted) = 0;
    virtual std::expected<uint32_t, std::string> nearest_rate(uint16_t channels, uint32_t wanted) = 0;
    virtual bool accepts_format(SampleFormat format) = 0;
    // The short name of the first format the device offers, for the error text.
    virtual std::string first_format_name() = 0;
    // Sets the stream up (interleaved, about 80 ms of buffer in 20 ms periods).
    virtual std::expected<PcmConfig, std::string> configure(uint32_t rate, uint16_t channels, SampleFormat format) = 0;

    // Frames written, or a negative errno.
    virtual long write(const void* data, size_t frames) = 0;
    virtual long avail() = 0;
    // Frames queued before the next one written is heard, or a negative errno.
    virtual long delay(long& frames) = 0;
    // Prepares after an underrun, resumes (or prepares) after a suspend.
    virtual int recover(int err) = 0;
    virtual std::vector<pollfd> poll_descriptors() = 0;
};

using PcmOpener = std::function<std::expected<std::unique_ptr<PcmDevice>, std::string>()>;

namespace alsa_pcm {

// Opens ALSA's "default" playback PCM without blocking.
std::expected<std::unique_ptr<PcmDevice>, std::string> open_default();
// Installs an error handler that prints nothing, so ALSA's own messages never
// reach standard error. Called once at start-up.
void silence_errors();

}  // namespace alsa_pcm

}  // namespace slx
