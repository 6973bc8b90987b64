/*
 * Implements a single-writer, single-reader sample ring and the format bookkeeping of AudioOutput.
 * The read and write counters only grow, and a slot is the counter modulo the capacity. Their
 * difference is the number of queued samples, and every change to them happens under the lock. The
 * writer reaches the ring through its output with the static push, which first lets the output
 * tick and then copies whole frames in the output's format. The reader calls pull or discard.
 * buffered subtracts the frames a running clock-driven sink is due to consume. Each open must call
 * begin_format before pushes are accepted.
 */
#include "player/audio_ring.hpp"

#include <algorithm>
#include <cmath>

namespace slx {

namespace {

// These bounds set the capacity: the ring holds one second at the clamped rate.
constexpr uint32_t min_rate = 1'000;
constexpr uint32_t max_rate = 768'000;

// Falls back to 1 when there is no format or the format has zero channels, so callers can divide
// by the result.
uint64_t channels_of(const std::optional<OutputFormat>& format) {
    return format ? std::max<uint64_t>(format->channels, 1) : 1;
}

}  // namespace

void AudioRing::reset(uint32_t rate, uint16_t channels) {
    // The new storage is allocated before the lock is taken; only the swap happens under it. For
    // example, 48,000 Hz stereo gives 96,000 samples. With zero channels the capacity is still 1.
    const size_t held = std::clamp(rate, min_rate, max_rate);
    const size_t capacity = std::max<size_t>(held * size_t{channels}, 1);
    std::vector<float> storage(capacity, 0.0f);
    const std::lock_guard guard(lock_);
    samples_.swap(storage);
    read_count_ = 0;
    write_count_ = 0;
}

uint64_t AudioRing::push(AudioOutput& output, std::span<const float> samples) {
    // Ticking first lets a silent sink consume its due frames, which frees room before it is
    // measured.
    output.tick();
    if (!output.format_) return 0;
    AudioRing& ring = *output.ring_;
    const uint64_t c = channels_of(output.format_);
    uint64_t n = 0;
    {
        const std::lock_guard guard(ring.lock_);
        const uint64_t capacity = ring.samples_.size();
        // Room is counted in whole frames, and any partial frame in the input is ignored. Example:
        // a mono ring of capacity 1,000 with write 900 and read 500 has room for 600. A 300-sample
        // push starts at slot 900, puts 100 samples before the wrap and 200 from slot 0.
        const uint64_t room = (capacity - (ring.write_count_ - ring.read_count_)) / c;
        n = std::min<uint64_t>(samples.size() / c, room);
        const auto total = static_cast<size_t>(n * c);
        const auto start = static_cast<size_t>(ring.write_count_ % capacity);
        const size_t before_wrap = std::min<size_t>(total, capacity - start);
        std::copy_n(samples.begin(), before_wrap, ring.samples_.begin() + static_cast<ptrdiff_t>(start));
        std::copy_n(samples.begin() + static_cast<ptrdiff_t>(before_wrap), total - before_wrap, ring.samples_.begin());
        ring.write_count_ += total;
    }
    output.frames_written_ += n;
    return n;
}

uint64_t AudioRing::buffered(AudioOutput& output) {
    const uint64_t c = channels_of(output.format_);
    uint64_t q = output.ring_->queued_samples();
    if (output.format_ && !output.ring_->paused.load()) {
        const uint64_t due = output.frames_due();
        // Only an open, unpaused output subtracts due frames, and the result is held at 0.
        // Example: 500 mono frames with 700 due leave 0 buffered.
        q = due > q / c ? 0 : q - due * c;
    }
    return q / c;
}

uint64_t AudioRing::queued_samples() const {
    const std::lock_guard guard(lock_);
    return write_count_ - read_count_;
}

void AudioRing::clear() {
    const std::lock_guard guard(lock_);
    // Moves the read counter up to the write counter; the storage itself is left as it is.
    read_count_ = write_count_;
}

size_t AudioRing::pull(std::span<float> dst) {
    const std::lock_guard guard(lock_);
    const uint64_t capacity = samples_.size();
    // When the ring is empty, take is 0 and neither copy moves anything.
    const size_t take = static_cast<size_t>(std::min<uint64_t>(dst.size(), write_count_ - read_count_));
    const auto start = static_cast<size_t>(read_count_ % capacity);
    const size_t before_wrap = std::min<size_t>(take, capacity - start);
    std::copy_n(samples_.begin() + static_cast<ptrdiff_t>(start), before_wrap, dst.begin());
    std::copy_n(samples_.begin(), take - before_wrap, dst.begin() + static_cast<ptrdiff_t>(before_wrap));
    read_count_ += take;
    return take;
}

uint64_t AudioRing::discard(uint64_t samples) {
    const std::lock_guard guard(lock_);
    const uint64_t take = std::min(samples, write_count_ - read_count_);
    read_count_ += take;
    return take;
}

void AudioRing::set_volume(float volume) {
    if (!std::isfinite(volume)) return;
    // A relaxed store suffices because the volume is a single atomic value read on its own.
    volume_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

void AudioOutput::begin_format(OutputFormat format) {
    // The ring is reset before format_ is set, and frames_played is left untouched, so played
    // counts carry across opens.
    ring_->reset(format.rate, format.channels);
    ring_->failed.store(false);
    frames_written_ = 0;
    format_ = format;
}

}  // namespace slx
