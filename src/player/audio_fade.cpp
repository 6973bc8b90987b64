// The crossfade inside the audio chain: both items are conditioned into
// buffers of their own and mixed along an equal-power curve into the queue.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "player/audio_chain.hpp"

namespace slx {

namespace {

// The sample at `i`, or silence past the end of what the buffer holds.
float sample_or_silence(const std::vector<float>& buffer, size_t i) { return i < buffer.size() ? buffer[i] : 0.0f; }

// Removes at most the buffer's size, so asking for more than it holds just empties it.
void drop_front(std::vector<float>& buffer, size_t samples) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(std::min(samples, buffer.size())));
}

// Adds the time of `used` frames to `start` in 128-bit arithmetic, then passes the result to
// sat_i64. For example, start 1,000,000 with 480 frames used at 48,000 Hz gives 1,010,000.
int64_t time_after(int64_t start, uint64_t used, uint32_t rate) {
    return sat_i64(static_cast<__int128>(start) + static_cast<__int128>(used) * 1'000'000 / rate);
}

}  // namespace

// Conditions the chunk through `prep`, applies leveling, and appends the result to the crossfade
// buffer. When the buffer was empty, the block's time becomes the buffer's head time and `used`
// restarts at 0. As a result, time_after(time, used) always names the timestamp of the buffer's
// first remaining frame.
void AudioChain::push_faded(StreamPrep& prep, std::vector<float>& buffer, int64_t& time, uint64_t& used,
                            AudioChunk chunk) {
    PreparedBlock block = prep.prepare(rate, channels, std::move(chunk));
    if (!block.samples) return;
    prep.level(auto_level, rate, channels, *block.samples, target_lufs);
    if (block.samples->empty() || !fade) return;
    if (buffer.empty()) {
        time = block.time;
        used = 0;
    }
    buffer.insert(buffer.end(), block.samples->begin(), block.samples->end());
}

// Outgoing audio goes through the current stream's conditioning, so its resampler and level
// continue unbroken.
void AudioChain::push_outgoing(AudioChunk chunk) {
    if (!fade) return;
    Crossfade& f = *fade;
    push_faded(current, f.fade_out, f.fade_out_time, f.fade_out_used, std::move(chunk));
}

void AudioChain::push_incoming(AudioChunk chunk) {
    if (!fade) return;
    Crossfade& f = *fade;
    push_faded(f.incoming, f.fade_in, f.fade_in_time, f.fade_in_used, std::move(chunk));
}

// Returns false when neither buffer has enough frames to progress and more input is needed.
// Returns true once the fade has ended and finish_fade has handed over to the incoming stream.
bool AudioChain::mix_fade(bool outgoing_finished, bool incoming_finished) {
    if (!fade) return true;
    Crossfade& f = *fade;
    const uint64_t length = f.fade_frames;
    const size_t ch = channels;
    std::vector<float> block;
    for (;;) {
        const uint64_t out_frames = f.fade_out.size() / ch;
        const uint64_t in_frames = f.fade_in.size() / ch;
        if (f.fade_done >= length || (outgoing_finished && out_frames < 1)) break;
        int64_t n = static_cast<int64_t>(std::min(out_frames, in_frames));
        // The incoming item has ended and its buffer is drained, so the outgoing side is mixed
        // against silence. sample_or_silence supplies the zeros.
        if (incoming_finished && in_frames < 1) n = static_cast<int64_t>(out_frames);
        n = std::min(n, static_cast<int64_t>(length - f.fade_done));
        // Never past the half-way point before the switch: the next item's
        // mark starts exactly there.
        if (!f.fade_switched)
            n = std::min(n, std::max<int64_t>(1, static_cast<int64_t>(length / 2) - static_cast<int64_t>(f.fade_done)));
        if (n <= 0) return false;

        const size_t frames = static_cast<size_t>(n);
        block.assign(frames * ch, 0.0f);
        for (size_t k = 0; k < frames; ++k) {
            // The curve is sampled at each frame's midpoint. The outgoing weight is cos and the
            // incoming weight is sin, so their squares always sum to 1. Halfway through a
            // 48,000-frame fade, x is about 0.5 and both weights are about 0.707.
            const double x = (static_cast<double>(k + f.fade_done) + 0.5) / static_cast<double>(length);
            const double theta = std::numbers::pi / 2 * std::min(1.0, x);
            const float out_weight = static_cast<float>(std::cos(theta));
            const float in_weight = static_cast<float>(std::sin(theta));
            for (size_t c = 0; c < ch; ++c) {
                const size_t i = k * ch + c;
                block[i] = sample_or_silence(f.fade_out, i) * out_weight + sample_or_silence(f.fade_in, i) * in_weight;
            }
        }
        // The block is stamped before the buffers advance, so the time belongs to its first frame.
        // Before the switch it carries the outgoing item's clock; after the switch, the incoming
        // item's clock.
        const int64_t time = f.fade_switched ? time_after(f.fade_in_time, f.fade_in_used, rate)
                                             : time_after(f.fade_out_time, f.fade_out_used, rate);
        drop_front(f.fade_out, frames * ch);
        drop_front(f.fade_in, frames * ch);
        f.fade_out_used += frames;
        f.fade_in_used += frames;
        f.fade_done += frames;
        // The switch is decided after fade_done advances but applied after append. The block that
        // reaches the halfway point therefore still belongs to the old mark, and the next append
        // opens the new item's mark.
        const bool switches = !f.fade_switched && f.fade_done >= length / 2;
        append(time, block);
        if (switches) {
            f.fade_switched = true;
            mark_tag = f.fade_tag;
            mark_pending = true;
        }
        // The outgoing item has ended with less than one frame left, so nothing remains to fade
        // against.
        if (f.fade_out.size() < ch && outgoing_finished) break;
    }
    finish_fade();
    return true;
}

void AudioChain::finish_fade() {
    // The crossfade is moved out and the optional cleared before anything else. Any outgoing
    // samples still buffered are dropped along with `f`.
    Crossfade f = std::move(*fade);
    fade.reset();
    if (!f.fade_switched) {
        mark_tag = f.fade_tag;
        mark_pending = true;
    }
    const int64_t time = time_after(f.fade_in_time, f.fade_in_used, rate);
    const size_t ch = channels;
    const size_t left = f.fade_in.size() / ch;
    if (f.fade_done < f.fade_frames && left > 0) {
        // Cut short: the incoming item rises from the weight it reached to
        // full within at most 10 ms instead of jumping.
        const double reached = std::min(1.0, static_cast<double>(f.fade_done) / static_cast<double>(f.fade_frames));
        const double s = std::sin(std::numbers::pi / 2 * reached);
        // The ramp lasts rate / 100 frames, which is 10 ms (480 at 48 kHz), but no longer than
        // what remains and at least 1 frame. From a half-done fade, s ≈ 0.707, and the weight
        // climbs in equal steps until the last ramp frame gets exactly 1.
        const size_t r = std::max<size_t>(1, std::min<size_t>(rate / 100, left));
        for (size_t j = 0; j < r; ++j) {
            const float w = static_cast<float>(s + static_cast<double>(j + 1) * (1.0 - s) / static_cast<double>(r));
            for (size_t c = 0; c < ch; ++c) f.fade_in[j * ch + c] *= w;
        }
    }
    // From here on, the incoming item's conditioning becomes the chain's current stream. Its
    // leftover buffered audio is queued at the incoming clock.
    current = std::move(f.incoming);
    append(time, f.fade_in);
}

}  // namespace slx
