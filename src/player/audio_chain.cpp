/*
 * Turns decoded chunks into one queued stream at the output's rate and layout, and keeps marks
 * that map queue frames back to media time. push_block runs each chunk through StreamPrep::prepare
 * for continuity, the post-seek skip, remixing and resampling, then through level. append
 * stretches the result into the queue and records a mark only when a discontinuity is pending or
 * no mark exists. time_through converts a frame offset from a mark into microseconds, scaled by
 * speed.
 */
#include "player/audio_chain.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/arith.hpp"
#include "player/audio_ring.hpp"

namespace slx {

namespace {

// A chunk whose time is within 10 ms of the predicted time counts as continuous and is timed from
// the prediction.
constexpr int64_t seamless_us = 10'000;
// Ramp speeds in dB per second: fast for fixed gains, and a slow rise and faster fall for the
// measured gain.
constexpr float fast_db_per_s = 120.0f;
constexpr float rise_db_per_s = 1.5f;
constexpr float fall_db_per_s = 4.0f;
// The meter must have counted 8 blocks before its reading sets a gain, and a later reading
// replaces that gain only when it differs by more than 0.5 dB.
constexpr uint64_t blocks_before_gain = 8;
constexpr float gain_hysteresis_db = 0.5f;

struct Weights {
    float left;
    float right;
};

constexpr float centre_weight = 0.707f;

// Left and right weights of each input channel for 1..8 channels; further
// channels weigh nothing.
const std::array<std::array<Weights, 8>, 8> downmix_weights = {{
    {{{1, 1}}},
    {{{1, 0}, {0, 1}}},
    {{{1, 0}, {0, 1}, {centre_weight, centre_weight}}},
    {{{1, 0}, {0, 1}, {centre_weight, 0}, {0, centre_weight}}},
    {{{1, 0}, {0, 1}, {centre_weight, centre_weight}, {centre_weight, 0}, {0, centre_weight}}},
    {{{1, 0}, {0, 1}, {centre_weight, centre_weight}, {0, 0}, {centre_weight, 0}, {0, centre_weight}}},
    {{{1, 0}, {0, 1}, {centre_weight, centre_weight}, {0, 0}, {0.5f, 0.5f}, {centre_weight, 0}, {0, centre_weight}}},
    {{{1, 0},
      {0, 1},
      {centre_weight, centre_weight},
      {0, 0},
      {centre_weight, 0},
      {0, centre_weight},
      {centre_weight, 0},
      {0, centre_weight}}},
}};

// The 128-bit product keeps frames × 1 000 000 exact before the division; for example, 480 frames
// at 48 000 Hz give 10 000 µs.
int64_t frames_to_us(__int128 frames, uint32_t rate) { return sat_i64(frames * 1'000'000 / rate); }

float clamp_gain(float db) { return std::clamp(db, min_gain_db, max_gain_db); }

}  // namespace

std::vector<float> audio::remix(std::span<const float> samples, uint16_t in_channels, uint16_t out_channels) {
    const size_t in_ch = std::max<uint16_t>(in_channels, 1);
    const size_t out_ch = std::max<uint16_t>(out_channels, 1);
    const size_t frames = samples.size() / in_ch;
    if (in_ch == out_ch) return {samples.begin(), samples.begin() + static_cast<ptrdiff_t>(frames * in_ch)};
    // Layouts above 8 channels use the 8-channel row, and their channels past the eighth are
    // ignored.
    const auto& weights = downmix_weights[std::min<size_t>(in_ch, 8) - 1];
    float left_sum = 0.0f;
    float right_sum = 0.0f;
    for (size_t c = 0; c < std::min<size_t>(in_ch, 8); ++c) {
        left_sum += weights[c].left;
        right_sum += weights[c].right;
    }
    // For 3 or more inputs, each side is divided by its total weight when that exceeds 1, so
    // full-scale input stays within ±1; 3 channels give 1.707 per side. Mono and stereo inputs
    // pass unscaled.
    const float left_div = in_ch >= 3 ? std::max(1.0f, left_sum) : 1.0f;
    const float right_div = in_ch >= 3 ? std::max(1.0f, right_sum) : 1.0f;
    std::vector<float> out;
    out.reserve(frames * out_ch);
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = samples.data() + f * in_ch;
        float left = 0.0f;
        float right = 0.0f;
        for (size_t c = 0; c < std::min<size_t>(in_ch, 8); ++c) {
            left += weights[c].left * frame[c];
            right += weights[c].right * frame[c];
        }
        left /= left_div;
        right /= right_div;
        if (out_ch == 1) {
            out.push_back((left + right) * 0.5f);
        } else {
            out.push_back(left);
            out.push_back(right);
            out.resize(out.size() + (out_ch - 2), 0.0f);
        }
    }
    return out;
}

PreparedBlock StreamPrep::prepare(uint32_t rate, uint16_t channels, AudioChunk chunk) {
    const size_t ch = std::max<uint16_t>(chunk.channels, 1);
    const uint32_t in = std::clamp(chunk.sample_rate, Resampler::min_input_rate, Resampler::max_input_rate);
    const size_t frames = chunk.samples.size() / ch;
    PreparedBlock block;
    block.time = chunk.pts;
    if (frames == 0) return block;

    // A change of input rate drops the resampler and the time prediction, so the next chunk counts
    // as a discontinuity.
    if (in != in_rate) {
        in_rate = in;
        resampler.reset();
        next_pts.reset();
    }
    int64_t start = chunk.pts;
    // With a prediction of 1 000 000 and a chunk at 1 004 000, the jitter of 4 000 is within 10
    // 000, so the block is timed at 1 000 000 and rounding gaps do not pile up.
    const __int128 jitter = next_pts ? static_cast<__int128>(chunk.pts) - *next_pts : 0;
    if (!next_pts || jitter > seamless_us || jitter < -seamless_us) {
        block.discontinuity = true;
    } else {
        start = *next_pts;
    }
    next_pts = sat_add(start, frames_to_us(frames, in));

    size_t drop = 0;
    const int64_t skip = std::max<int64_t>(skip_until, 0);
    block.time = start;
    if (skip > start) {
        // The frames to drop, rounded to nearest: a skip 10 000 µs past the start at 48 000 Hz
        // gives (480 000 000 + 500 000) / 1 000 000 = 480.
        const __int128 d = ((static_cast<__int128>(skip) - start) * in + 500'000) / 1'000'000;
        // A chunk that ends before the skip point yields no samples, but the prediction has
        // already advanced past it.
        if (d >= static_cast<__int128>(frames)) return block;
        drop = static_cast<size_t>(d);
        // The first kept frame is the one nearest the skip point. Chunk times
        // are whole microseconds, so start + drop frames can land a
        // microsecond short of it; the block is timed at the point itself.
        block.time = skip;
    }
    const std::span<const float> kept(chunk.samples.data() + drop * ch, (frames - drop) * ch);
    // Samples already in the output's layout go on without a copy.
    const bool same_layout = ch == channels;
    if (in == rate) {
        if (same_layout) {
            chunk.samples.resize(frames * ch);
            chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + static_cast<ptrdiff_t>(drop * ch));
            block.samples = std::move(chunk.samples);
        } else {
            block.samples = audio::remix(kept, static_cast<uint16_t>(ch), channels);
        }
        return block;
    }
    // The resampler is built on first need and kept across chunks, so its state carries from one
    // chunk to the next.
    if (!resampler) resampler.emplace(in, rate, channels);
    std::vector<float> out;
    if (same_layout) {
        resampler->process(kept, out);
    } else {
        resampler->process(audio::remix(kept, static_cast<uint16_t>(ch), channels), out);
    }
    block.samples = std::move(out);
    return block;
}

void StreamPrep::level(bool auto_level, uint32_t rate, uint16_t channels, std::span<float> samples, float target_lufs) {
    if (!auto_level) {
        if (gain_db != 0.0f) dynamics::apply_gain_ramp(gain_db, samples, channels, rate, 0.0f, fast_db_per_s);
        return;
    }
    if (known_lufs) {
        // With a target of −14 LUFS and a known −20, the gain is +6 dB; a known −50 would ask for
        // +36 and is held to +12.
        dynamics::apply_gain_ramp(gain_db, samples, channels, rate, clamp_gain(target_lufs - *known_lufs),
                                  fast_db_per_s);
        return;
    }
    if (!meter) meter.emplace(rate, channels);
    meter->process(samples);
    if (meter->blocks() >= blocks_before_gain) {
        if (const auto loudness = meter->integrated()) {
            const float g = clamp_gain(target_lufs - *loudness);
            if (!measured_gain || std::fabs(g - *measured_gain) > gain_hysteresis_db) measured_gain = g;
        }
    }
    const float target = measured_gain.value_or(0.0f);
    dynamics::apply_gain_ramp(gain_db, samples, channels, rate, target,
                              target >= gain_db ? rise_db_per_s : fall_db_per_s);
}

AudioChain::AudioChain(uint32_t output_rate, uint16_t output_channels, double session_speed)
    : rate(std::max<uint32_t>(output_rate, 1)), channels(std::max<uint16_t>(output_channels, 1)) {
    current.in_rate = rate;
    set_speed(session_speed);
}

void AudioChain::push_block(AudioChunk chunk) {
    PreparedBlock block = current.prepare(rate, channels, std::move(chunk));
    // The mark is requested even when the chunk yields no samples, so the next block that is
    // appended starts a new mark.
    if (block.discontinuity) mark_pending = true;
    if (!block.samples) return;
    current.level(auto_level, rate, channels, *block.samples, target_lufs);
    append(block.time, *block.samples);
}

bool AudioChain::flush_tail() {
    if (!current.resampler) return false;
    std::vector<float> tail;
    current.resampler->flush(tail);
    if (tail.empty()) return false;
    current.level(auto_level, rate, channels, tail, target_lufs);
    // The tail is timed at the queue's end, or from the prediction when no mark exists yet.
    append(marks.empty() ? current.next_pts.value_or(0) : time_at_position(frames_queued), tail);
    return true;
}

void AudioChain::append(int64_t time, std::span<const float> samples) {
    if (samples.empty()) return;
    const size_t old = queue.size();
    if (stretch) {
        stretch->process(samples, queue);
    } else {
        queue.insert(queue.end(), samples.begin(), samples.end());
    }
    const uint64_t added = (queue.size() - old) / channels;
    // A continuous block adds no mark; its time follows from the previous mark by frame count.
    if (mark_pending || marks.empty()) {
        marks.push_back({frames_queued, time, mark_tag});
        mark_pending = false;
    }
    frames_queued += added;
}

void AudioChain::set_speed(double requested) {
    if (!std::isfinite(requested)) return;
    speed = std::clamp(requested, 0.1, 8.0);
    stretch.reset();
    if (speed != 1.0) stretch.emplace(rate, channels, speed);
}

void AudioChain::set_known_loudness(std::optional<float> lufs) {
    if (!lufs) {
        current.known_lufs.reset();
        return;
    }
    // Repeating the same loudness keeps the ramp state; a new value drops the meter and the
    // measured gain.
    if (current.known_lufs && *current.known_lufs == *lufs) return;
    current.known_lufs = lufs;
    current.meter.reset();
    current.measured_gain.reset();
}

int64_t AudioChain::time_through(const Mark& mark, int64_t position) const {
    const __int128 offset = static_cast<__int128>(position) - mark.pos;
    // At normal speed the math is integer: a mark at frame 48 000 with time 2 000 000 and position
    // 72 000 at 48 000 Hz give 2 000 000 + 24 000 × 1 000 000 / 48 000 = 2 500 000.
    if (speed == 1.0) return sat_i64(mark.time + offset * 1'000'000 / rate);
    return sat_cast<int64_t>(static_cast<double>(mark.time) +
                             speed * (static_cast<double>(offset) * 1'000'000.0) / rate);
}

const Mark& AudioChain::mark_for(int64_t position) const {
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (static_cast<__int128>(it->pos) <= position) return *it;
    }
    return marks.front();
}

int64_t AudioChain::time_at_position(uint64_t position) const {
    if (marks.empty()) return 0;
    const int64_t p = sat_int<int64_t>(position);
    return time_through(mark_for(p), p);
}

int64_t AudioChain::heard_position(AudioOutput& output) const {
    const __int128 buffered = AudioRing::buffered(output);
    __int128 latency = 0;
    if (const auto latency_us = output.device_latency_us())
        latency = static_cast<__int128>(*latency_us) * rate / 1'000'000;
    return sat_i64(static_cast<__int128>(frames_sent) - buffered - latency);
}

std::optional<int64_t> AudioChain::output_position(AudioOutput& output) const {
    if (marks.empty()) return std::nullopt;
    const int64_t heard = heard_position(output);
    return time_through(mark_for(heard), heard);
}

const Mark* AudioChain::mark_at(int64_t position) const { return marks.empty() ? nullptr : &mark_for(position); }

void AudioChain::flush(const ChainFlush& how) {
    queue.clear();
    queue_read = 0;
    limit_pos = 0;
    fade.reset();
    current.next_pts.reset();
    marks.clear();
    mark_pending = true;
    tap.clear();
    tap_read = 0;
    tap_pos = 0;
    frames_queued = 0;
    frames_sent = 0;
    if (current.resampler) current.resampler->reset();
    if (stretch) stretch->reset();
    if (limiter) limiter->reset();
    // A seek keeps the loudness state and skips up to the target; a new item also forgets measured
    // loudness and tags new marks with its serial.
    if (how.kind == ChainFlush::Kind::Seek) {
        current.skip_until = how.seek_target;
        return;
    }
    current.skip_until = 0;
    current.known_lufs.reset();
    current.measured_gain.reset();
    current.meter.reset();
    mark_tag = how.item_serial;
}

}  // namespace slx
