#pragma once

// The ring buffer between the session (main thread) and the sound device's
// output thread, and the abstract output that owns it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slx {

class AudioOutput;

// The format the writer pushes after an open.
struct OutputFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    bool operator==(const OutputFormat&) const = default;
};

// Samples shared by one writer and one reader. The lock guards the storage and
// both counters and is held only while samples are copied; the flags and
// counters beside them are single atomic values.
class AudioRing {
public:
    AudioRing() = default;
    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;

    // One second of storage at the format (rate held to 1,000..768,000 Hz),
    // both counters 0. Only an output's open calls it.
    void reset(uint32_t rate, uint16_t channels);
    // The writer: whole frames that fit, in the output's format; answers how
    // many frames were accepted. Lets a silent sink catch up first.
    static uint64_t push(AudioOutput& output, std::span<const float> samples);
    // Frames written and not yet heard, as the output counts them.
    static uint64_t buffered(AudioOutput& output);
    // Drops everything queued.
    void clear();
    // The reader: up to dst.size() samples; answers how many were taken.
    size_t pull(std::span<float> dst);
    // A reader that hears nothing: takes up to `samples` without copying them;
    // answers how many were taken.
    uint64_t discard(uint64_t samples);

    // The gain the reader applies. A value that is not finite changes nothing;
    // others are held to 0..1.
    void set_volume(float volume);
    float volume() const { return volume_.load(std::memory_order_relaxed); }

    // Samples queued, under the lock.
    uint64_t queued_samples() const;

    std::atomic<int64_t> latency_us{40'000};
    std::atomic<uint64_t> frames_played{0};
    std::atomic<bool> paused{true};
    std::atomic<bool> failed{false};

private:
    mutable std::mutex lock_;
    std::vector<float> samples_ = std::vector<float>(1, 0.0f);
    uint64_t read_count_ = 0;
    uint64_t write_count_ = 0;
    std::atomic<float> volume_{1.0f};
};

// Where the ring's sound goes: a device, a silent sink, or a test's memory.
// The output and its ring live for the whole program; opens reset the ring.
class AudioOutput {
public:
    AudioOutput() : ring_(std::make_shared<AudioRing>()) {}
    virtual ~AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Closes any stream and opens one for the request; answers the format the
    // writer must push from now on. It never fails: without a device the
    // output plays silently at the requested format.
    virtual OutputFormat open(uint32_t rate, uint16_t channels) = 0;
    // While paused nothing is played or consumed.
    virtual void set_paused(bool paused) = 0;
    // Names the sink for reports ("alsa:default", "silent" ...).
    virtual std::string backend_label() const = 0;
    // A silent sink consumes what its clock says has been played; a device does nothing.
    virtual void tick() = 0;
    // The smoothed device latency while a device stream is open; none otherwise.
    virtual std::optional<int64_t> device_latency_us() const = 0;
    // Frames a clock-driven sink would consume if it ran now, without consuming them.
    virtual uint64_t frames_due() const = 0;

    std::optional<OutputFormat> format() const { return format_; }
    const std::shared_ptr<AudioRing>& ring() const { return ring_; }
    // Frames accepted by pushes since the last open.
    uint64_t frames_written() const { return frames_written_; }

protected:
    // The part every open shares: the ring reset to the format, the failure
    // flag cleared, the write count zeroed.
    void begin_format(OutputFormat format);

private:
    friend class AudioRing;

    std::shared_ptr<AudioRing> ring_;
    std::optional<OutputFormat> format_;
    uint64_t frames_written_ = 0;
};

}  // namespace slx
