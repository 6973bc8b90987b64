#pragma once

// The audio chain: decoded PCM of any rate and channel count becomes one
// stream at the output's format (remixed, resampled, levelled, stretched),
// and every output position maps back to media time through marks.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dsp/dynamics.hpp"
#include "core/dsp/loudness.hpp"
#include "core/dsp/resample.hpp"
#include "core/dsp/stretch.hpp"
#include "core/media_types.hpp"

namespace slx {

class AudioOutput;

// The range a loudness-matching gain is held to, in dB.
inline constexpr float min_gain_db = -24.0f;
inline constexpr float max_gain_db = 12.0f;

// Where an output frame starts a block, the block's media time and the queue
// item it belongs to.
struct Mark {
    uint64_t pos = 0;
    int64_t time = 0;
    uint32_t tag = 0;
    bool operator==(const Mark&) const = default;
};

struct PreparedBlock {
    int64_t time = 0;
    std::optional<std::vector<float>> samples;  // none when nothing is left of the chunk
    bool discontinuity = false;
};

// Conditions one decoded stream: continuity, the skip after a seek, remix,
// resampling and the level stage.
struct StreamPrep {
    std::optional<int64_t> next_pts;
    std::optional<Resampler> resampler;
    std::optional<LoudnessMeter> meter;
    std::optional<float> known_lufs;
    std::optional<float> measured_gain;
    int64_t skip_until = 0;
    uint32_t in_rate = 0;
    float gain_db = 0.0f;

    // Timing and skipping use the chunk's rate held to the resampler's range,
    // so the two always agree.
    PreparedBlock prepare(uint32_t rate, uint16_t channels, AudioChunk chunk);
    void level(bool auto_level, uint32_t rate, uint16_t channels, std::span<float> samples, float target_lufs);
};

// The running crossfade; the hand-over drives it.
struct Crossfade {
    StreamPrep incoming;
    std::vector<float> fade_out;
    int64_t fade_out_time = 0;
    uint64_t fade_out_used = 0;
    std::vector<float> fade_in;
    int64_t fade_in_time = 0;
    uint64_t fade_in_used = 0;
    uint64_t fade_frames = 0;
    uint64_t fade_done = 0;
    uint32_t fade_tag = 0;
    bool fade_switched = false;
};

namespace audio {

// Interleaved samples from one channel count to another (1 or 2 out).
std::vector<float> remix(std::span<const float> samples, uint16_t in_channels, uint16_t out_channels);

}  // namespace audio

struct ChainFlush {
    enum class Kind : uint8_t { Seek, NewItem };
    Kind kind = Kind::Seek;
    int64_t seek_target = 0;   // for a seek
    uint32_t item_serial = 0;  // for a new item

    static ChainFlush seek(int64_t target) { return {Kind::Seek, target, 0}; }
    static ChainFlush new_item(uint32_t serial) { return {Kind::NewItem, 0, serial}; }
};

struct AudioChain {
    // Built when the output opens; a rate or channel count of 0 counts as 1.
    AudioChain(uint32_t output_rate, uint16_t output_channels, double session_speed);

    // One chunk of the current stream through every stage.
    void push_block(AudioChunk chunk);
    // Stretches a conditioned block into the queue and marks where it starts.
    void append(int64_t time, std::span<const float> samples);
    // Held to 0.1..8.0; a value that is not finite changes nothing. Always
    // restarts stretching.
    void set_speed(double speed);
    void set_known_loudness(std::optional<float> lufs);
    // The media time at an output position; 0 without marks.
    int64_t time_at_position(uint64_t position) const;
    // The output frame heard now: sent, less what waits in the ring and the
    // device's latency. Can be negative right after a start.
    int64_t heard_position(AudioOutput& output) const;
    // The media time of what is heard now; none without marks.
    std::optional<int64_t> output_position(AudioOutput& output) const;
    // The mark that covers an output position: the last one at or before it,
    // else the first. Null without marks.
    const Mark* mark_at(int64_t position) const;
    // Frames conditioned and not yet sent to the output.
    uint64_t frames_waiting() const { return (queue.size() - queue_read) / channels; }

    // A chunk of the fading-out (through `current`) or fading-in item
    // (through the fade's own conditioner) into its fade buffer.
    void push_outgoing(AudioChunk chunk);
    void push_incoming(AudioChunk chunk);
    // Mixes what both fade buffers hold along the equal-power curve; answers
    // whether the crossfade is over.
    bool mix_fade(bool outgoing_finished, bool incoming_finished);
    // The end of the current stream with nothing to follow it: what the
    // resampler still owes goes into the queue, so every decoded frame is
    // heard. Answers whether anything was added.
    bool flush_tail();
    void flush(const ChainFlush& flush);

    StreamPrep current;
    std::optional<Crossfade> fade;
    std::optional<TimeStretch> stretch;
    std::vector<float> queue;
    uint64_t queue_read = 0;
    uint64_t limit_pos = 0;
    std::vector<Mark> marks;
    // Sent samples for the visualizer, analysed up to tap_read.
    std::vector<float> tap;
    uint64_t tap_read = 0;
    bool tap_on = false;
    uint64_t tap_pos = 0;
    std::optional<Dynamics> limiter;
    float target_lufs = -14.0f;
    bool auto_level = false;
    uint32_t rate = 1;
    uint16_t channels = 1;
    uint64_t frames_queued = 0;
    uint64_t frames_sent = 0;
    double speed = 1.0;
    uint32_t mark_tag = 0;
    bool mark_pending = true;

private:
    void push_faded(StreamPrep& prep, std::vector<float>& buffer, int64_t& time, uint64_t& used, AudioChunk chunk);
    void finish_fade();
    int64_t time_through(const Mark& mark, int64_t position) const;
    const Mark& mark_for(int64_t position) const;
};

}  // namespace slx
