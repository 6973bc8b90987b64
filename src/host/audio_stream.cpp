/*
 * Runs one device stream on its own thread. start creates a nonblocking eventfd used for stopping,
 * and the constructor launches run. run repeats one cycle: it computes how many frames the
 * monotonic clock allows, waits in poll, fills up to a period from the ring in the device's sample
 * format, and writes it, possibly in pieces. A write error is retried, recovered or made fatal. A
 * fatal error sets the ring's failed flag and ended_, and the thread returns. The destructor
 * signals the eventfd, joins the thread, and only then closes the device.
 */
#include "host/audio_stream.hpp"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <vector>

#include "core/arith.hpp"
#include "host/audio_output.hpp"

namespace slx::audio {

namespace {

// Nanoseconds per second.
constexpr uint64_t ns = 1'000'000'000;
// A recovery that has not led to a write by then, or a running device that
// takes nothing for this long, has failed.
constexpr uint64_t recovery_limit_ns = ns;
constexpr uint64_t stall_limit_ns = 2 * ns;

// Uses the monotonic clock so that changes to the system time do not disturb pacing. The same time
// base feeds the callback and playback times given to fill_callback.
uint64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * ns + static_cast<uint64_t>(ts.tv_nsec);
}

// Bytes per sample, used to size the frame. A value outside the listed formats falls through to 4.
size_t sample_bytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::F64: return 8;
        case SampleFormat::F32:
        case SampleFormat::S32: return 4;
        case SampleFormat::S16:
        case SampleFormat::U16: return 2;
        case SampleFormat::S8:
        case SampleFormat::U8: return 1;
    }
    return 4;
}

// Views the raw period buffer as T. `samples` counts samples across all channels, not frames.
template <typename T>
void fill_as(CallbackState& state, void* data, size_t samples, uint64_t callback_ns, uint64_t playback_ns) {
    fill_callback<T>(state, std::span<T>(static_cast<T*>(data), samples), callback_ns, playback_ns);
}

// Maps each device format to the C++ type fill_callback converts to. Signed and unsigned formats
// of the same width map to types of differing signedness.
void fill(SampleFormat format, CallbackState& state, void* data, size_t samples, uint64_t callback_ns,
          uint64_t playback_ns) {
    switch (format) {
        case SampleFormat::F32: return fill_as<float>(state, data, samples, callback_ns, playback_ns);
        case SampleFormat::S32: return fill_as<int32_t>(state, data, samples, callback_ns, playback_ns);
        case SampleFormat::S16: return fill_as<int16_t>(state, data, samples, callback_ns, playback_ns);
        case SampleFormat::F64: return fill_as<double>(state, data, samples, callback_ns, playback_ns);
        case SampleFormat::S8: return fill_as<int8_t>(state, data, samples, callback_ns, playback_ns);
        case SampleFormat::U16: return fill_as<uint16_t>(state, data, samples, callback_ns, playback_ns);
        case SampleFormat::U8: return fill_as<uint8_t>(state, data, samples, callback_ns, playback_ns);
    }
}

}  // namespace

// The eventfd is nonblocking, so the destructor's write never waits.
std::expected<std::unique_ptr<OutputStream>, std::string> OutputStream::start(std::unique_ptr<PcmDevice> device,
                                                                              PcmConfig config,
                                                                              std::shared_ptr<AudioRing> ring,
                                                                              uint16_t ring_channels) {
    const int stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd < 0) return std::unexpected(std::system_category().message(errno));
    // If thread creation throws system_error, the eventfd is closed here, because no stream exists
    // yet to own it.
    try {
        return std::unique_ptr<OutputStream>(
            new OutputStream(std::move(device), config, std::move(ring), ring_channels, stop_fd));
    } catch (const std::system_error& e) {
        close(stop_fd);
        return std::unexpected(e.what());
    }
}

// thread_ is the last member, so every field that run reads, ended_ included, is initialized
// before the thread starts.
OutputStream::OutputStream(std::unique_ptr<PcmDevice> device, PcmConfig config, std::shared_ptr<AudioRing> ring,
                           uint16_t ring_channels, int stop_fd)
    : device_(std::move(device)),
      config_(config),
      ring_(std::move(ring)),
      ring_channels_(ring_channels),
      stop_fd_(stop_fd),
      thread_([this] { run(); }) {}

OutputStream::~OutputStream() {
    const uint64_t one = 1;
    // Adding 1 to the eventfd wakes whichever poll run is in, whether on the full set or on the
    // stop descriptor alone.
    [[maybe_unused]] const ssize_t w = ::write(stop_fd_, &one, sizeof one);
    // The join comes before device_.reset, so the thread never uses a closed device.
    thread_.join();
    device_.reset();
    close(stop_fd_);
}

void OutputStream::run() {
    pthread_setname_np(pthread_self(), "slx-audio");
    // The rate is at least 1 so that the divisions below cannot divide by zero.
    const uint64_t rate = std::max<uint32_t>(config_.rate, 1);
    const size_t channels = std::max<size_t>(config_.channels, 1);
    const size_t frame_bytes = channels * sample_bytes(config_.format);
    // A period is between 1 frame and one second. The buffer is at least one period.
    const uint64_t period = std::clamp<uint64_t>(config_.period_frames, 1, rate);
    const uint64_t buffer = std::max(config_.buffer_frames, period);
    // Example: a 960-frame period at 48 kHz gives 20 ms. Any period shorter than a millisecond
    // still gets 1.
    const int period_ms = static_cast<int>(std::max<uint64_t>(period * 1000 / rate, 1));

    CallbackState state{{}, ring_, static_cast<uint32_t>(channels), ring_channels_, 0};
    // Doubles keep the storage aligned for every sample type.
    std::vector<double> storage((period * frame_bytes + sizeof(double) - 1) / sizeof(double));
    auto* bytes = reinterpret_cast<unsigned char*>(storage.data());

    std::vector<pollfd> fds = device_->poll_descriptors();
    // The stop descriptor goes last in the full set, after the device's own descriptors.
    fds.push_back(pollfd{stop_fd_, POLLIN, 0});
    // Used while the clock allows less than a period. Then only a stop can wake the loop early,
    // not a device that is ready.
    const pollfd stop_only{stop_fd_, POLLIN, 0};

    const uint64_t started = now_ns();
    uint64_t written = 0;
    uint64_t last_write = started;
    // 0 means no recovery is under way. The first underrun or suspend sets it, and the next
    // successful write clears it.
    uint64_t recovering_since = 0;
    uint64_t delay_ns = 0;
    size_t pending = 0;  // frames of the last buffer not yet written
    size_t offset = 0;

    // The ring's failed flag is what the player sees. ended_ is what ended() reports.
    const auto fail = [&] {
        ring_->failed.store(true);
        ended_.store(true);
    };

    // Handles a negative result; answers false when the stream has failed.
    const auto handle = [&](long err, uint64_t now) {
        // These two are transient, so the loop tries again.
        if (err == -EINTR || err == -EAGAIN) return true;
        if (err == -EPIPE || err == -ESTRPIPE) {
            // The timer keeps the time of the first error in a series, so repeated underruns
            // cannot keep restarting it.
            if (recovering_since == 0) recovering_since = now;
            return device_->recover(static_cast<int>(err)) >= 0;
        }
        return false;
    };

    for (;;) {
        uint64_t now = now_ns();
        // Never more than one buffer ahead of the clock, so a device that
        // takes everything at once is paced like a real one.
        const uint64_t due = sat_add<uint64_t>(
            static_cast<uint64_t>((static_cast<unsigned __int128>(now - started) * rate) / ns), buffer);
        // Frames the stream may still write now. Example: 10 ms at 48 kHz is 480 frames; with a
        // 1,920-frame buffer and 2,000 written, that allows 400.
        const uint64_t allowed = due > written ? due - written : 0;
        // A partly written buffer must be finished even if the clock would not yet allow a new
        // one.
        const bool ready = pending > 0 || allowed >= period;
        int timeout = period_ms;
        if (!ready) {
            // Time until a full period is allowed, plus 1 ms to make up for integer division, kept
            // within 1 to 1000 ms. Example: 960 − 480 = 480 frames at 48 kHz gives 10 + 1 = 11 ms.
            timeout = static_cast<int>(std::clamp<uint64_t>((period - allowed) * 1000 / rate + 1, 1, 1000));
        }
        // poll takes a non-const pointer, but it only writes revents, which is never read on the
        // stop-only path.
        pollfd* set = ready ? fds.data() : const_cast<pollfd*>(&stop_only);
        const nfds_t count = ready ? fds.size() : 1;
        // An interrupted poll just repeats the loop. Any other poll error ends the stream as
        // failed.
        if (::poll(set, count, timeout) < 0 && errno != EINTR) return fail();
        for (nfds_t i = 0; i < count; ++i) {
            // A stop request returns without calling fail, so a released stream is not reported as
            // failed.
            if (set[i].fd == stop_fd_ && (set[i].revents & POLLIN)) return;
        }
        now = now_ns();
        if (recovering_since != 0 && now - recovering_since > recovery_limit_ns) return fail();
        // This also catches a device whose writes keep returning 0. last_write starts at the start
        // time, so a device that never takes anything fails after 2 s.
        if (now - last_write > stall_limit_ns) return fail();
        if (!ready) continue;

        // A new buffer is filled only once the previous one has been fully written, so frames are
        // never dropped or reordered.
        if (pending == 0) {
            const long avail = device_->avail();
            if (avail < 0) {
                if (!handle(avail, now)) return fail();
                // After a successful recovery, the loop comes back round and asks again.
                continue;
            }
            // Example: with avail 2,000, a period of 960 and 400 allowed, the buffer gets 400
            // frames.
            const uint64_t frames = std::min({static_cast<uint64_t>(avail), period, allowed});
            if (frames == 0) continue;
            long d = 0;
            // A delay below 0 or beyond the buffer (around an underrun) is not believed.
            if (device_->delay(d) >= 0 && d >= 0 && static_cast<uint64_t>(d) <= buffer) {
                // Example: 960 frames at 48 kHz is 20,000,000 ns.
                delay_ns = static_cast<uint64_t>(d) * ns / rate;
            }
            // fill_callback receives the time this buffer's first frame will be heard.
            fill(config_.format, state, bytes, frames * channels, now, now + delay_ns);
            pending = frames;
            offset = 0;
        }
        while (pending > 0) {
            const long r = device_->write(bytes + offset * frame_bytes, pending);
            if (r < 0) {
                // After a recovery, `pending` and `offset` are kept, so the same frames are
                // written again on the next pass.
                if (!handle(r, now)) return fail();
                break;
            }
            // A write that takes nothing goes back to poll. The stall limit ends the stream if
            // this keeps happening.
            if (r == 0) break;
            // Capped at `pending`, so a device that reports more than it was given cannot push the
            // counts past the buffer.
            const size_t took = std::min<size_t>(static_cast<size_t>(r), pending);
            pending -= took;
            offset += took;
            written += took;
            last_write = now_ns();
            // A successful write ends any recovery, which resets the one-second recovery limit.
            recovering_since = 0;
        }
    }
}

}  // namespace slx::audio
