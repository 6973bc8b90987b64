// slx-probe play [--rate HZ] [--crossfade S] [--speed X] [--seek MS] [--trace] FILE...
// Plays the files as a queue through one playback session, as the player
// would, against a simulated clock and an in-memory output: every sample the
// output takes goes to standard output (f32le, interleaved), and what
// happens to each item to standard error.

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

#include "commands.hpp"
#include "core/arith.hpp"
#include "host/decoders.hpp"
#include "host/file_source.hpp"
#include "player/audio_ring.hpp"
#include "player/queue_follow.hpp"
#include "player/session.hpp"
#include "testing/memory_output.hpp"

namespace slx::probe {

// Samples go out by fwrite straight from the float buffer, so the bytes are f32le only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "samples are written in host order");

namespace {

// Each loop pass moves the simulated clock on by this many microseconds, 10 ms.
constexpr int64_t step_us = 10'000;
// If nothing progresses for longer than this much simulated time (30 s), run stops with a failure.
constexpr int64_t stall_us = 30'000'000;
// The output always answers with this channel count, and frames are counted as played floats
// divided by it.
constexpr uint16_t output_channels = 2;

// The parsed play command line; absent options keep these defaults, and crossfade stays unset
// unless given.
struct PlayOptions {
    uint32_t rate = 48'000;
    std::optional<uint8_t> crossfade_secs;
    double speed = 1.0;
    int64_t seek_ms = 0;
    bool trace = false;
    std::vector<std::string> files;
};

// Answers a usage message when the arguments are wrong.
std::optional<std::string> parse(std::span<const std::string> args, PlayOptions& o) {
    // i is shared with the value lambda, which advances it onto an option's value.
    size_t i = 0;
    // Answers the argument after the current option and moves i onto it, or answers nothing when
    // the option is last.
    const auto value = [&]() -> std::optional<std::string> {
        if (i + 1 >= args.size()) return std::nullopt;
        return args[++i];
    };
    // Only leading arguments starting with -- are options; the first other argument and all after
    // it are files, so an option placed after a file is read as a file name.
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        const std::string option = args[i];
        if (option == "--trace") {
            o.trace = true;
            continue;
        }
        const std::optional<std::string> text = value();
        if (!text) return option + " needs a value";
        if (option == "--rate") {
            const auto rate = parse_number<uint32_t>(*text);
            // For example 44100 passes, while 7999 or 1000000 is refused.
            if (!rate || *rate < 8'000 || *rate > 768'000) return "--rate needs a rate of 8000..768000 Hz";
            o.rate = *rate;
        } else if (option == "--crossfade") {
            const auto secs = parse_number<uint32_t>(*text);
            // The accepted range comes from the audio_settings limits.
            if (!secs || *secs < audio_settings::min_crossfade_secs || *secs > audio_settings::max_crossfade_secs)
                return "--crossfade needs whole seconds 2..10";
            o.crossfade_secs = static_cast<uint8_t>(*secs);
        } else if (option == "--speed") {
            const auto speed = parse_number<double>(*text);
            // isfinite rejects NaN, whose comparisons are all false and would otherwise pass both
            // range tests.
            if (!speed || !std::isfinite(*speed) || *speed < 0.25 || *speed > 4.0)
                return "--speed needs a speed of 0.25..4";
            o.speed = *speed;
        } else if (option == "--seek") {
            const auto ms = parse_number<int64_t>(*text);
            // The upper bound keeps seek_ms * 1000, the microseconds used at start, within
            // int64_t.
            if (!ms || *ms < 0 || *ms > std::numeric_limits<int64_t>::max() / 1000) return "--seek needs milliseconds";
            o.seek_ms = *ms;
        } else {
            return "unknown option " + option;
        }
    }
    // Everything from the first non-option argument on is taken as the queue, in order.
    o.files.assign(args.begin() + static_cast<ptrdiff_t>(i), args.end());
    if (o.files.empty()) return "play takes at least one FILE";
    return std::nullopt;
}

// The host's decoders with video decoded on the calling thread: the
// simulated clock does not wait for a worker, so every run plays the same.
class SameThreadDecoders final : public DecoderFactory {
public:
    MediaResult<std::unique_ptr<AudioDecoder>> audio_decoder(const TrackInfo& track) override {
        return host_.audio_decoder(track);
    }
    MediaResult<std::unique_ptr<VideoDecoder>> video_decoder(const TrackInfo& track) override {
        return host_.video_decoder_inline(track);
    }
    MediaResult<std::unique_ptr<VideoDecoder>> video_decoder_inline(const TrackInfo& track) override {
        return host_.video_decoder_inline(track);
    }

private:
    DesktopDecoders host_{nullptr};
};

const char* status_name(SessionStatus status) {
    switch (status) {
        case SessionStatus::Loading: return "loading";
        case SessionStatus::Paused: return "paused";
        case SessionStatus::Starting: return "starting";
        case SessionStatus::Playing: return "playing";
        case SessionStatus::Ended: return "ended";
        case SessionStatus::Failed: return "failed";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

// Media errors print as their own text; host errors get a "host error:" prefix, matching the
// failure line start prints.
std::string problem_text(const std::variant<MediaError, std::string>& problem) {
    if (const auto* e = std::get_if<MediaError>(&problem)) return e->to_string();
    return "host error: " + std::get<std::string>(problem);
}

// Drives one Session at a time over the queue against the simulated clock now_. Each pass of run
// steps the session, follows it and the queue in after_step, then advances time so the memory
// output takes its due frames. played_ counts the output frames written to stdout, and each item's
// start, frames and fade are reported in those frames.
class Player {
public:
    explicit Player(PlayOptions options) : options_(std::move(options)) {
        output_.answer = OutputFormat{options_.rate, output_channels};
        // Items are numbered 1, 2, ... in argument order, and item_of_ maps the queue's entry id
        // back to that number for messages.
        for (const std::string& file : options_.files) item_of_[queue_.push(file, "", std::nullopt)] = ++items_;
        // The host clock reads now_ through the captured this, so the Player must not be moved or
        // copied after construction.
        host_ = std::make_unique<FrameHost>(FrameHost{output_, picture_, wake_, [this] { return now_; }});
    }

    int run() {
        // Entries whose file fails to open are reported and skipped until one starts; if none
        // starts, the loop never runs and the exit is a failure.
        std::optional<uint32_t> entry = queue_.next();
        while (entry && !start(*entry)) entry = queue_.next();
        int64_t idle_since = now_;
        while (session_) {
            session_->frame_step(*host_, now_);
            // after_step may end the session, so the check below must come before trace, which
            // dereferences session_.
            const bool progressed = after_step();
            if (!session_) break;
            if (options_.trace) trace();
            advance_time();
            // Any progress resets the stall window. For example, 3,001 steps in a row with no new
            // frames, pictures, status or progress change (30.01 s) make run fail.
            if (progressed) idle_since = now_;
            if (now_ - idle_since > stall_us) {
                summary();
                return fail("playback stalled");
            }
        }
        summary();
        // Success needs at least one item to end normally; if every item failed, the exit is a
        // failure.
        return any_ended_ ? exit_ok : exit_failure;
    }

private:
    // Counters for the item now playing. start is the output frame where it began, fade the
    // crossfade length recorded for it, and shown the number of pictures presented. shared keeps
    // its SessionShared so warnings and errors can be printed when it closes.
    struct Item {
        int number = 0;
        uint64_t start = 0;
        uint64_t fade = 0;
        uint64_t shown = 0;
        uint32_t serial = 0;
        std::shared_ptr<SessionShared> shared;
    };

    // Opens an entry in a new session; false when its file does not open.
    bool start(uint32_t entry) {
        const QueueEntry* e = queue_.entry(entry);
        auto source = host::open_media(MediaPath{e->path});
        if (!source) {
            std::fprintf(stderr, "item=%d status=failed error=host error: %s\n", item_of_[entry],
                         source.error().c_str());
            return false;
        }
        // Only the first session that opens counts as first, so --seek applies to that item alone.
        const bool first = !session_started_;
        session_started_ = true;
        session_ = std::make_unique<Session>(std::move(*source), factory_);
        Session& s = *session_;
        s.entry_id = entry;
        if (options_.crossfade_secs) {
            s.audio_settings.crossfade = true;
            s.audio_settings.crossfade_secs = *options_.crossfade_secs;
        }
        // For a speed other than the session's, the clock is rebased to its position at now_ and
        // the session seeks there, clamped at zero, before running at the new speed.
        if (std::fabs(options_.speed - s.speed) >= 1e-9) {
            const int64_t position = s.clock_position(now_);
            s.clock_base = position;
            s.clock_start = now_;
            s.speed = options_.speed;
            s.clock_speed = std::max(options_.speed, 0.0);
            s.seek(std::max<int64_t>(position, 0));
        }
        // Like a resume position: taken once the item is ready, before it plays.
        if (first && options_.seek_ms > 0) {
            pending_seek_ = options_.seek_ms * 1000;
        } else {
            s.play();
        }
        // Fresh follower state and fade table for each new session; fades are keyed by item
        // serial.
        follower_ = {};
        fades_.clear();
        // The new item begins at the current output frame count.
        item_ = Item{item_of_[entry], played_, 0, 0, s.item_serial, s.shared};
        return true;
    }

    // Follows the session after a step; answers whether anything moved.
    bool after_step() {
        Session& s = *session_;
        bool progressed = false;
        // The seek waits until the session is ready or has an error; on an error the seek is
        // skipped but play is still called.
        if (pending_seek_ && (s.shared->ready || s.shared->error)) {
            if (s.shared->ready) s.seek(*pending_seek_);
            s.play();
            pending_seek_.reset();
        }
        // New output frames count as progress for the stall check.
        if (output_.frames_written() != last_written_) progressed = true;
        last_written_ = output_.frames_written();
        // Records each fade the audio chain reports, keyed by its tag, so a later item can look up
        // its crossfade length by serial.
        if (s.audio && s.audio->fade) fades_[s.audio->fade->fade_tag] = s.audio->fade->fade_frames;
        // Pictures presented since the last step are added to the item's shown count, treating
        // serial as a running counter.
        if (picture_.serial != picture_seen_) {
            item_.shown += picture_.serial - picture_seen_;
            picture_seen_ = picture_.serial;
            progressed = true;
        }
        // Adapts the host's opened source into a MediaSource pointer for the follower, passing the
        // host error text through.
        const MediaOpener open =
            [](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, std::string> {
            auto source = host::open_media(MediaPath{path});
            if (!source) return std::unexpected(source.error());
            return std::unique_ptr<MediaSource>(std::move(*source));
        };
        // The follower can report entries it skipped and name an entry to start in a new session.
        const FollowOutcome outcome = follower_.follow(queue_, s, now_, open);
        for (const SkippedEntry& skipped : outcome.skipped) {
            std::fprintf(stderr, "item=%d status=failed error=%s\n", item_of_[skipped.entry_id],
                         problem_text(skipped.problem).c_str());
            progressed = true;
        }
        // A changed item serial means the session moved to another item in place. The old item
        // closes at the frame where the new item's mark sits. The new item takes the fade stored
        // under its serial, or 0 when none was stored, because operator[] inserts a zero.
        if (s.item_serial != item_.serial) {
            const uint64_t start = item_start(s);
            close_item("ended", start);
            item_ = Item{item_of_[s.entry_id], start, fades_[s.item_serial], 0, s.item_serial, s.shared};
            progressed = true;
        }
        const SessionStatus status = s.status();
        if (status != last_status_ || s.shared->progress != last_progress_) progressed = true;
        last_status_ = status;
        last_progress_ = s.shared->progress;
        // A failure closes the item and starts the next entry that opens. A plain end with nothing
        // to start drops the session, which ends run's loop. A start entry from the follower
        // replaces the session whatever the status.
        if (status == SessionStatus::Failed) {
            close_item("failed");
            end_session();
            std::optional<uint32_t> entry = queue_.next();
            while (entry && !start(*entry)) entry = queue_.next();
        } else if (status == SessionStatus::Ended && !outcome.start_entry) {
            close_item("ended");
            end_session();
        } else if (outcome.start_entry) {
            close_item("ended");
            end_session();
            std::optional<uint32_t> entry = outcome.start_entry;
            while (entry && !start(*entry)) entry = queue_.next();
        }
        return progressed;
    }

    // The output frame where the session's current item began: its first
    // mark, counted from the frame heard now.
    uint64_t item_start(Session& s) {
        // The current item's start in overall output frames, found by offsetting its mark from the
        // position heard now. For example, played_ 96,000, heard 48,000 and a mark at 50,000 give
        // 98,000. With no audio chain or no matching mark it answers played_.
        if (!s.audio) return played_;
        const AudioChain& chain = *s.audio;
        const int64_t heard = chain.heard_position(output_);
        for (const Mark& mark : chain.marks)
            if (mark.tag == s.item_serial)
                return sat_add<int64_t>(static_cast<int64_t>(played_), static_cast<int64_t>(mark.pos) - heard);
        return played_;
    }

    // Does nothing once the item is closed, because it clears shared at the end. An ended line
    // reports frames from start to end, or to played_ when no end is given.
    void close_item(const char* how, std::optional<uint64_t> end = std::nullopt) {
        if (!item_.shared) return;
        for (const std::string& warning : item_.shared->warnings)
            std::fprintf(stderr, "item=%d warning=%s\n", item_.number, warning.c_str());
        if (std::string_view(how) == "failed") {
            // A failed item with no recorded error prints an empty error text.
            const std::string error = item_.shared->error ? item_.shared->error->to_string() : "";
            std::fprintf(stderr, "item=%d status=failed error=%s\n", item_.number, error.c_str());
        } else {
            const uint64_t last = end.value_or(played_);
            std::fprintf(stderr, "item=%d status=ended start=%llu frames=%llu fade=%llu shown=%llu\n", item_.number,
                         static_cast<unsigned long long>(item_.start),
                         static_cast<unsigned long long>(last - item_.start),
                         static_cast<unsigned long long>(item_.fade), static_cast<unsigned long long>(item_.shown));
            any_ended_ = true;
        }
        item_.shared.reset();
    }

    void end_session() {
        // Keeps the final clock position for the summary line, since the session is destroyed
        // next.
        last_clock_ = session_->clock_position(now_);
        session_.reset();
    }

    void trace() {
        Session& s = *session_;
        std::string heard = "none";
        // heard_us is shown only when the chain has marks and can map the output position.
        if (s.audio && !s.audio->marks.empty())
            if (const auto p = s.audio->output_position(output_)) heard = std::to_string(*p);
        std::fprintf(stderr, "t_us=%lld status=%s item=%d clock_us=%lld heard_us=%s ring=%llu\n",
                     static_cast<long long>(now_), status_name(s.status()), item_.number,
                     static_cast<long long>(s.clock_position(now_)), heard.c_str(),
                     static_cast<unsigned long long>(AudioRing::buffered(output_)));
    }

    // Moves the simulated clock one step on; the output takes what is due.
    void advance_time() {
        // Before the output has a format, time uses the requested rate and the step counts as
        // halted.
        const uint32_t rate = output_.format() ? output_.format()->rate : options_.rate;
        const bool halted = !output_.format() || output_.ring()->paused.load();
        // Frames are computed from absolute time, so rounding does not drift: at 22,050 Hz the 10
        // ms steps alternate 220 and 221 frames. The __int128 product keeps now_ * rate from
        // overflowing.
        const uint64_t frames_before = static_cast<uint64_t>(static_cast<__int128>(now_) * rate / 1'000'000);
        now_ += step_us;
        const uint64_t step_frames =
            static_cast<uint64_t>(static_cast<__int128>(now_) * rate / 1'000'000) - frames_before;
        output_.set_now(now_);
        const uint64_t due = output_.frames_due();
        output_.tick();
        const uint64_t got = output_.played.size() / output_channels;
        played_ += got;
        if (!output_.played.empty()) std::fwrite(output_.played.data(), sizeof(float), output_.played.size(), stdout);
        output_.played.clear();
        // Silence this step is the whole step when halted, otherwise the frames due that the
        // output did not get; for example due 480 and got 300 give 180.
        const uint64_t silence = halted ? step_frames : due - std::min(due, got);
        // Silence becomes a gap only when audio plays again after it, so silence before the first
        // frame or after the last never reaches gaps_.
        if (got > 0) {
            if (any_played_) gaps_ += pending_silence_;
            any_played_ = true;
            pending_silence_ = silence;
        } else {
            pending_silence_ += silence;
        }
    }

    void summary() {
        // Ends any remaining session first so last_clock_ is current.
        if (session_) end_session();
        // Flushes the sample stream before the summary goes to standard error.
        std::fflush(stdout);
        const uint32_t rate = output_.format() ? output_.format()->rate : options_.rate;
        std::fprintf(stderr, "rate=%u channels=%u frames=%llu gaps=%llu clock_us=%lld\n", rate,
                     unsigned{output_channels}, static_cast<unsigned long long>(played_),
                     static_cast<unsigned long long>(gaps_), static_cast<long long>(last_clock_));
    }

    PlayOptions options_;
    test::MemoryOutput output_;
    Picture picture_;
    int64_t wake_ = std::numeric_limits<int64_t>::max();
    int64_t now_ = 0;
    std::unique_ptr<FrameHost> host_;
    std::shared_ptr<DecoderFactory> factory_ = std::make_shared<SameThreadDecoders>();
    PlayQueue queue_;
    QueueFollower follower_;
    std::map<uint32_t, int> item_of_;
    std::map<uint32_t, uint64_t> fades_;
    int items_ = 0;
    std::unique_ptr<Session> session_;
    bool session_started_ = false;
    Item item_;
    // Frames the output has played: the output frame count.
    uint64_t played_ = 0;
    uint64_t last_written_ = 0;
    std::optional<int64_t> pending_seek_;
    uint64_t picture_seen_ = 0;
    uint64_t last_progress_ = 0;
    SessionStatus last_status_ = SessionStatus::Loading;
    uint64_t gaps_ = 0;
    uint64_t pending_silence_ = 0;
    bool any_played_ = false;
    bool any_ended_ = false;
    int64_t last_clock_ = 0;
};

}  // namespace

int run_play(std::span<const std::string> args) {
    PlayOptions options;
    if (const auto problem = parse(args, options)) return fail_usage(*problem);
    // A 64 KiB fully buffered stdout for the binary sample stream; the buffer is static so it
    // outlives this call while the stream uses it.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return Player(std::move(options)).run();
}

}  // namespace slx::probe
