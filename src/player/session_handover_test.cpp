// Crossfades, gapless switches and plain advances, played through the frame
// step at 8 kHz to keep the files small.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "player/queue_follow.hpp"
#include "player/session.hpp"
#include "player/session_test_impl.hpp"
#include "testing/frame_stepper.hpp"
#include "testing/mkv_builder.hpp"

namespace slx {
namespace {

constexpr uint32_t rate = 8'000;
constexpr uint32_t packet_frames = 4'096;  // frames of one WAV packet

// A mono WAV at 8 kHz of `frames` samples all `value`.
std::vector<uint8_t> level_wav(size_t frames, int16_t value) {
    return test::pcm16_wav(rate, 1, std::vector<int16_t>(frames, value));
}

struct Handover {
    std::vector<float> played;  // interleaved stereo
    uint64_t fade_frames = 0;
    std::optional<int64_t> started_at;   // heard output frame when the next item was taken over
    std::optional<uint64_t> first_mark;  // where the next item's marks begin
};

// Plays `a` with `b` prepared as the next item until the session ends.
Handover play_pair(std::vector<uint8_t> a, std::vector<uint8_t> b, uint8_t crossfade_secs, uint32_t b_entry = 2) {
    test::Stepper st;
    st.output.answer = OutputFormat{rate, 2};
    Session s(test::memory_source(std::move(a)), std::make_shared<test::TestDecoders>());
    s.entry_id = 1;
    s.audio_settings.crossfade = crossfade_secs > 0;
    s.audio_settings.crossfade_secs = crossfade_secs;
    s.prepare_next(test::memory_source(std::move(b)), b_entry, std::nullopt);
    s.play();
    Handover out;
    for (int i = 0; i < 100'000 && s.status() != SessionStatus::Ended; ++i) {
        s.frame_step(st.host, st.now);
        if (s.audio && s.audio->fade) out.fade_frames = s.audio->fade->fade_frames;
        if (s.audio && !out.first_mark)
            for (const Mark& m : s.audio->marks)
                if (m.tag == 1 && !out.first_mark) out.first_mark = m.pos;
        if (!s.events.empty() && !out.started_at) out.started_at = s.audio->heard_position(st.output);
        s.events.clear();
        st.now += 10'000;
        st.output.set_now(st.now);
        st.output.tick();
    }
    out.played = std::move(st.output.played);
    return out;
}

TEST(Handover, CrossfadeLengthAndWhereTheNextItemIsHeard) {
    struct Case {
        double a_secs;
        uint64_t min_fade, max_fade;
        bool half_way;
    };
    const Case cases[] = {
        {16.0, 5 * rate - packet_frames, 5 * rate, true},  // the crossfade length
        {4.5, 1'500 * rate / 1000 - packet_frames, 1'500 * rate / 1000,
         false},                        // a third of the shorter item, below 2 s
        {6.144, 16'384, 16'384, true},  // 2.048 s starting on a packet boundary
    };
    for (const Case& c : cases) {
        const size_t a_frames = static_cast<size_t>(c.a_secs * rate);
        const size_t b_frames = 16 * rate;
        const Handover h = play_pair(level_wav(a_frames, 16'384), level_wav(b_frames, 8'192), 5);
        const uint64_t length = h.fade_frames;
        EXPECT_GE(length, c.min_fade) << c.a_secs;
        EXPECT_LE(length, c.max_fade) << c.a_secs;
        ASSERT_EQ(h.played.size(), 2 * (a_frames + b_frames - length)) << c.a_secs;
        const uint64_t start = a_frames - length;
        const uint64_t mark = c.half_way ? start + length / 2 : start;
        EXPECT_EQ(h.first_mark, mark) << c.a_secs;
        ASSERT_TRUE(h.started_at);
        EXPECT_GE(*h.started_at, static_cast<int64_t>(mark)) << c.a_secs;
        EXPECT_LT(*h.started_at, static_cast<int64_t>(mark + rate / 100)) << c.a_secs;
        double worst = 0;
        for (uint64_t f = 0; f < h.played.size() / 2; ++f) {
            double want = 0.25;
            if (f < start) {
                want = 0.5;
            } else if (f < a_frames) {
                const double theta =
                    std::numbers::pi / 2 * std::min(1.0, (static_cast<double>(f - start) + 0.5) / length);
                want = 0.5 * std::cos(theta) + 0.25 * std::sin(theta);
            }
            worst = std::max(worst, std::fabs(h.played[2 * f] - want));
        }
        EXPECT_LT(worst, 1e-6) << c.a_secs;
    }
}

TEST(Handover, TooShortForACrossfadeJoinsGaplessly) {
    // A 0.6 s item would fade for 0.2 s, below the 0.25 s minimum; the same
    // entry (repeat one) never fades into itself.
    for (const uint32_t entry : {2u, 1u}) {
        const size_t a_frames = entry == 2 ? 4'800 : 16 * rate;
        const Handover h = play_pair(level_wav(a_frames, 16'384), level_wav(16 * rate, 8'192), 5, entry);
        EXPECT_EQ(h.fade_frames, 0u);
        ASSERT_EQ(h.played.size(), 2 * (a_frames + 16 * rate));
        EXPECT_EQ(h.played[2 * a_frames - 1], 0.5f);
        EXPECT_EQ(h.played[2 * a_frames], 0.25f);
        EXPECT_EQ(h.first_mark, a_frames);
        // Taken over in the frame in which its first frame is heard (80 frames a step).
        ASSERT_TRUE(h.started_at);
        EXPECT_GE(*h.started_at, static_cast<int64_t>(a_frames));
        EXPECT_LT(*h.started_at, static_cast<int64_t>(a_frames + rate / 100));
    }
}

// A current and a prepared next item, both ready.
struct ReadyPair {
    ReadyPair() : s(test::memory_source(level_wav(16 * rate, 1)), std::make_shared<test::TestDecoders>()) {
        s.entry_id = 1;
        s.audio_settings.crossfade = true;
        s.prepare_next(test::memory_source(level_wav(16 * rate, 1)), 2, std::nullopt);
        EXPECT_TRUE(test::poll_until(s.jobs, [&] { return s.shared->ready; }));
        EXPECT_TRUE(test::poll_until(s.next->jobs, [&] { return s.next->shared->ready; }));
    }
    Session s;
};

TEST(Handover, WhenACrossfadeMayStart) {
    struct Case {
        const char* name;
        void (*change)(Session&);
        bool possible;
    };
    const auto album = [](MediaTags& t, uint32_t disc, uint32_t track) {
        t.gapless = true;
        t.album = " Same Album ";
        t.disc.number = disc;
        t.track.number = track;
    };
    static decltype(album) set_album = album;
    const Case cases[] = {
        {"two audio items", [](Session&) {}, true},
        {"crossfade off", [](Session& s) { s.audio_settings.crossfade = false; }, false},
        {"same entry", [](Session& s) { s.next->entry_id = s.entry_id; }, false},
        {"hand-over under way", [](Session& s) { s.handover_started = true; }, false},
        {"next not ready", [](Session& s) { s.next->shared->ready = false; }, false},
        {"video beside", [](Session& s) { s.next->shared->tracks.emplace_back().kind = TrackKind::Video; }, false},
        {"no duration",
         [](Session& s) {
             s.shared->duration.reset();
             s.shared->audio_track->duration.reset();
         },
         false},
        {"next track of a gapless album",
         [](Session& s) {
             set_album(s.shared->tags, 1, 3);
             set_album(s.next->shared->tags, 1, 4);
             s.next->shared->tags.album = "same album";
         },
         false},
        {"first track of the next disc",
         [](Session& s) {
             set_album(s.shared->tags, 1, 12);
             set_album(s.next->shared->tags, 2, 1);
         },
         false},
        {"a track skipped",
         [](Session& s) {
             set_album(s.shared->tags, 1, 3);
             set_album(s.next->shared->tags, 1, 5);
         },
         true},
    };
    for (const Case& c : cases) {
        ReadyPair p;
        c.change(p.s);
        const Session::CrossfadeChance chance = p.s.can_crossfade();
        EXPECT_EQ(chance.possible, c.possible) << c.name;
        if (chance.possible) {
            EXPECT_EQ(chance.start, 11'000'000) << c.name;
        }
    }
}

TEST(Handover, TheFadeMixesAtEqualPower) {
    // At the middle frame of an odd-length fade both weights are cos(pi/4).
    for (const bool outgoing : {true, false}) {
        AudioChain chain(rate, 1, 1.0);
        chain.fade.emplace();
        chain.fade->fade_frames = 101;
        chain.fade->fade_tag = 1;
        chain.push_outgoing(AudioChunk{std::vector<float>(101, outgoing ? 1.0f : 0.0f), rate, 1, 0});
        chain.push_incoming(AudioChunk{std::vector<float>(101, outgoing ? 0.0f : 1.0f), rate, 1, 0});
        EXPECT_TRUE(chain.mix_fade(false, false));
        ASSERT_EQ(chain.queue.size(), 101u);
        EXPECT_NEAR(chain.queue[50], std::numbers::sqrt2 / 2, 1e-6);
        EXPECT_NEAR(chain.queue[0],
                    outgoing ? std::cos(std::numbers::pi / 2 * 0.5 / 101) : std::sin(std::numbers::pi / 2 * 0.5 / 101),
                    1e-6);
        // The next item's mark starts at the half-way frame with its own time.
        EXPECT_EQ(chain.marks, (std::vector<Mark>{{0, 0, 0}, {50, 50 * 1'000'000 / rate, 1}}));
        EXPECT_FALSE(chain.fade);
    }
}

TEST(Handover, AnOutgoingItemEndingEarlyRampsTheRestUpWithinTenMilliseconds) {
    AudioChain chain(rate, 1, 1.0);
    chain.fade.emplace();
    chain.fade->fade_frames = 1'000;
    chain.fade->fade_switched = true;
    chain.push_outgoing(AudioChunk{std::vector<float>(300, 0.0f), rate, 1, 0});
    chain.push_incoming(AudioChunk{std::vector<float>(1'000, 1.0f), rate, 1, 0});
    EXPECT_TRUE(chain.mix_fade(true, false));
    ASSERT_EQ(chain.queue.size(), 1'000u);
    const double reached = std::sin(std::numbers::pi / 2 * 0.3);
    EXPECT_NEAR(chain.queue[299], std::sin(std::numbers::pi / 2 * 299.5 / 1000), 1e-6);
    EXPECT_NEAR(chain.queue[300], reached + (1 - reached) / 80, 1e-6);
    EXPECT_NEAR(chain.queue[379], 1.0, 1e-6);  // 80 frames: 10 ms at 8 kHz
    EXPECT_EQ(chain.queue[380], 1.0f);
}

TEST(Handover, AnIncomingItemEndingEarlyLetsTheOutgoingOneFadeToSilence) {
    AudioChain chain(rate, 1, 1.0);
    chain.fade.emplace();
    chain.fade->fade_frames = 100;
    chain.fade->fade_switched = true;
    chain.push_outgoing(AudioChunk{std::vector<float>(100, 1.0f), rate, 1, 0});
    chain.push_incoming(AudioChunk{std::vector<float>(10, 0.0f), rate, 1, 0});
    EXPECT_TRUE(chain.mix_fade(true, true));
    ASSERT_EQ(chain.queue.size(), 100u);
    EXPECT_NEAR(chain.queue[99], std::cos(std::numbers::pi / 2 * 99.5 / 100), 1e-6);
}

TEST(Handover, KnownLoudnessChoice) {
    struct Case {
        std::optional<float> tag_track, tag_album;
        std::optional<LevelLoudness> library;
        LevelMode mode;
        std::optional<float> want;
    };
    const LevelLoudness track_only{-9.0f, std::nullopt};
    const LevelLoudness both{-9.0f, -11.0f};
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, LevelMode::Track, std::nullopt},
        {-7.0f, -8.0f, both, LevelMode::Track, -7.0f},
        {std::nullopt, -8.0f, both, LevelMode::Track, -9.0f},
        {-7.0f, -8.0f, both, LevelMode::Album, -8.0f},
        {-7.0f, std::nullopt, both, LevelMode::Album, -11.0f},
        {std::nullopt, std::nullopt, track_only, LevelMode::Album, -9.0f},
        {-7.0f, std::nullopt, track_only, LevelMode::Album, -7.0f},
    };
    for (const Case& c : cases) {
        MediaTags tags;
        tags.track_lufs = c.tag_track;
        tags.album_lufs = c.tag_album;
        EXPECT_EQ(known_loudness_for(tags, c.library, c.mode), c.want);
    }
}

TEST(Handover, AutoLevelStartsTheIncomingItemAtItsGainAndLimitsOnlyWhatFollows) {
    ReadyPair p;
    Session& s = p.s;
    s.audio.emplace(rate, 2, 1.0);
    s.audio->queue.assign(64, 0.0f);
    s.audio_settings.auto_level = true;
    s.audio_settings.target_lufs = -14;
    s.set_auto_level();
    ASSERT_TRUE(s.audio->limiter);
    EXPECT_EQ(s.audio->limit_pos, 64u);
    EXPECT_EQ(s.level_loudness, std::make_optional(std::optional<float>()));
    s.next->shared->tags.track_lufs = -20.0f;
    s.audio->marks.push_back({0, 11'000'000, 0});
    ASSERT_TRUE(s.check_crossfade_start());
    EXPECT_EQ(s.audio->fade->incoming.gain_db, 6.0f);
    EXPECT_EQ(s.audio->fade->incoming.known_lufs, -20.0f);
    EXPECT_EQ(s.level_loudness, std::optional<std::optional<float>>(-20.0f));
    // While the fade runs the current item's loudness is left alone.
    s.shared->tags.track_lufs = -3.0f;
    s.set_auto_level();
    EXPECT_EQ(s.level_loudness, std::optional<std::optional<float>>(-20.0f));
    s.audio_settings.auto_level = false;
    s.set_auto_level();
    EXPECT_FALSE(s.audio->limiter);
}

// Item a at -20 LUFS plays with b at -30 prepared, auto-level aiming at -14:
// a is raised by 6 dB and b by the most there is, 12 dB.
struct LevelledPair {
    explicit LevelledPair(uint8_t crossfade_secs = 0)
        : s(test::memory_source(level_wav(16 * rate, a_level)), std::make_shared<test::TestDecoders>()) {
        st.output.answer = OutputFormat{rate, 2};
        s.entry_id = 1;
        s.library_loudness = LevelLoudness{-20.0f, std::nullopt};
        s.audio_settings.auto_level = true;
        s.audio_settings.target_lufs = -14;
        s.audio_settings.crossfade = crossfade_secs > 0;
        s.audio_settings.crossfade_secs = crossfade_secs;
        prepare_b();
        s.play();
    }
    void prepare_b() {
        s.prepare_next(test::memory_source(level_wav(16 * rate, b_level)), 2, LevelLoudness{-30.0f, std::nullopt});
    }
    // Steps until the next item is taken over; answers the output frame heard then.
    std::optional<int64_t> until_taken_over() {
        std::optional<int64_t> heard;
        st.step_until(s, [&] {
            for (const SessionEvent& e : s.events)
                if (std::holds_alternative<SessionEvent::NextItemStarted>(e.kind))
                    heard = s.audio->heard_position(st.output);
            s.events.clear();
            return heard.has_value();
        });
        return heard;
    }
    // The last frame played, left channel.
    float last_played() const {
        return st.output.played.empty() ? 0.0f : st.output.played[st.output.played.size() - 2];
    }

    static constexpr int16_t a_level = 3'277;  // 0.1
    static constexpr int16_t b_level = 655;    // 0.02
    static constexpr float a_out = 0.1f * 1.9952623f;
    static constexpr float b_out = 0.02f * 3.9810717f;
    test::Stepper st;
    Session s;
};

TEST(Handover, ASeekThatCallsAGaplessSwitchOffLeavesTheNextOneToBeHeardOnTime) {
    LevelledPair p;
    Session& s = p.s;
    ASSERT_TRUE(p.st.step_until(s, [&] { return s.handover_started; }));
    EXPECT_NEAR(p.last_played(), LevelledPair::a_out, 1e-4);
    s.seek(14'000'000);
    EXPECT_FALSE(s.next);
    EXPECT_EQ(s.audio->mark_tag, s.item_serial);
    p.prepare_b();  // as the App prepares it again
    const std::optional<int64_t> heard = p.until_taken_over();
    ASSERT_TRUE(heard);
    // b's audio begins where a's 2 s after the seek end.
    uint64_t b_mark = 0;
    for (const Mark& m : s.audio->marks)
        if (m.tag == s.item_serial) b_mark = m.pos;
    ASSERT_GT(b_mark, 0u);
    // Taken over in the frame in which its first frame is heard (80 frames a step).
    EXPECT_GE(*heard, static_cast<int64_t>(b_mark));
    EXPECT_LE(*heard, static_cast<int64_t>(b_mark + rate / 100));
    EXPECT_NEAR(s.clock_position(p.st.now), 0, 20'000);
    // Its gain moves from a's to its own over its first block (0.5 s).
    for (int i = 0; i < 100; ++i) p.st.step(s);
    EXPECT_NEAR(p.last_played(), LevelledPair::b_out, 1e-4);
}

TEST(Handover, ASeekThatCallsAShortCrossfadeOffLeavesTheNextOneToBeHeardOnTime) {
    // A 1 s fade counts b as heard from its start: the marks are b's from
    // there, and the seek that calls the fade off must make them a's again.
    LevelledPair p(1);
    Session& s = p.s;
    ASSERT_TRUE(p.st.step_until(s, [&] { return s.handover_started; }));
    ASSERT_TRUE(s.audio->fade && s.audio->fade->fade_switched);
    ASSERT_TRUE(s.events.empty());
    s.seek(14'000'000);
    EXPECT_EQ(s.audio->mark_tag, s.item_serial);
    p.prepare_b();
    const std::optional<int64_t> heard = p.until_taken_over();
    ASSERT_TRUE(heard);
    std::optional<uint64_t> fade_start;
    for (const Mark& m : s.audio->marks)
        if (m.tag == s.item_serial && !fade_start) fade_start = m.pos;
    ASSERT_TRUE(fade_start);
    // Taken over in the frame in which the fade's start is heard, on b's clock.
    EXPECT_GE(*heard, static_cast<int64_t>(*fade_start));
    EXPECT_LE(*heard, static_cast<int64_t>(*fade_start + rate / 100));
    EXPECT_NEAR(s.clock_position(p.st.now), 0, 20'000);
}

TEST(Handover, ASeekAfterACrossfadesTakeOverKeepsTheIncomingItemsLevel) {
    LevelledPair p(5);
    Session& s = p.s;
    ASSERT_TRUE(p.until_taken_over());
    ASSERT_TRUE(s.fade_jobs);
    s.seek(1'000'000);
    EXPECT_FALSE(s.fade_jobs);
    EXPECT_EQ(s.audio->current.known_lufs, -30.0f);
    for (int i = 0; i < 100; ++i) p.st.step(s);
    EXPECT_NEAR(p.last_played(), LevelledPair::b_out, 1e-4);
    EXPECT_NEAR(s.clock_position(p.st.now), 2'000'000, 20'000);
}

TEST(Handover, AnOutgoingItemStillReadingGetsTheFrameTime) {
    // Taken over half-way through a crossfade, the fading item keeps reading:
    // a read it must retry waits for the frame time.
    LevelledPair p(5);
    Session& s = p.s;
    ASSERT_TRUE(p.until_taken_over());
    ASSERT_TRUE(s.fade_jobs);
    const std::shared_ptr<SessionShared> outgoing = s.fade_jobs->outgoing;
    ASSERT_NE(outgoing, s.shared);
    p.st.step(s);
    EXPECT_EQ(outgoing->frame_start_us, p.st.now - 10'000);
}

TEST(Handover, ASeekAtAnyPhaseOfAHandOverStillEndsInTheNextItem) {
    // Items a (9 s) and b (9 s) in a queue followed as the App follows it; at
    // each phase of the gapless switch or of the 3 s crossfade (half-way
    // take-over) a seek to 7 s into the item playing then. Every run ends
    // with b played to its end.
    const std::vector<uint8_t> a = level_wav(9 * rate, 8'192);
    const std::vector<uint8_t> b = level_wav(9 * rate, 4'096);
    for (const uint8_t crossfade : {0, 3}) {
        int covered = 0;
        for (int phase = 0;; phase += 20) {
            SCOPED_TRACE(testing::Message() << "crossfade " << int{crossfade} << " phase " << phase);
            PlayQueue queue;
            const uint32_t a_id = queue.push("a", "a", std::nullopt);
            const uint32_t b_id = queue.push("b", "b", std::nullopt);
            queue.jump_to(a_id);
            const MediaOpener open =
                [&](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, std::string> {
                return test::memory_source(path == "a" ? a : b);
            };
            QueueFollower follower;
            test::Stepper st;
            st.output.answer = OutputFormat{rate, 2};
            Session s(test::memory_source(a), std::make_shared<test::TestDecoders>());
            s.entry_id = a_id;
            s.audio_settings.crossfade = crossfade > 0;
            s.audio_settings.crossfade_secs = crossfade;
            s.play();
            std::optional<int> sought_in;
            int since_handover = -1;
            for (int i = 0; i < 5'000 && s.status() != SessionStatus::Ended; ++i) {
                st.step(s);
                follower.follow(queue, s, st.now, open);
                if (s.handover_started || s.fade_jobs) ++since_handover;
                if (!sought_in && since_handover == phase) {
                    sought_in = s.item_serial;
                    s.seek(7'000'000);
                }
            }
            if (!sought_in) break;  // past the hand-over's last phase
            ++covered;
            EXPECT_EQ(s.status(), SessionStatus::Ended);
            EXPECT_EQ(s.entry_id, b_id);
            EXPECT_EQ(queue.current()->id, b_id);
            // b's last frames are the last heard.
            ASSERT_GE(st.output.played.size(), 2u);
            EXPECT_EQ(st.output.played.back(), 0.125f);
        }
        EXPECT_GE(covered, 8) << int{crossfade};
    }
}

TEST(Handover, APlainAdvanceStartsTheNextItemAfresh) {
    // A video item never crossfades nor switches gaplessly: it plays out and
    // the next one starts from scratch, after a gap.
    using namespace mkv::build;
    const Bytes blocks = simple_block(1, 0, true, filled(8, 1));
    const Bytes mkv = file(cat({info(), tracks({track(1, 1, "V_VP9")}), cluster(0, blocks)}));
    test::Stepper st;
    st.output.answer = OutputFormat{rate, 2};
    Session s(test::memory_source(mkv), std::make_shared<test::TestDecoders>());
    s.entry_id = 1;
    s.prepare_next(test::memory_source(level_wav(rate, 8'192)), 2, std::nullopt);
    s.play();
    ASSERT_TRUE(st.step_until(
        s, [&] { return !s.events.empty(); }, 1'000));
    const auto* started = std::get_if<SessionEvent::NextItemStarted>(&s.events.front().kind);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->entry_id, 2u);
    EXPECT_EQ(s.item_serial, 1u);
    EXPECT_EQ(s.clock_position(st.now), 0);
    EXPECT_TRUE(s.play_wanted);
    EXPECT_FALSE(s.clock_running);
    ASSERT_TRUE(st.step_until(s, [&] { return s.status() == SessionStatus::Ended; }));
    EXPECT_EQ(st.output.played.size(), 2u * rate);
}

TEST(Handover, ANextItemThatFailsIsDroppedWithANotice) {
    test::Stepper st;
    Session s(test::memory_source(level_wav(rate, 1)), std::make_shared<test::TestDecoders>());
    const std::string text = "not media";
    s.prepare_next(test::memory_source(std::vector<uint8_t>(text.begin(), text.end())), 7, std::nullopt);
    s.play();
    ASSERT_TRUE(st.step_until(
        s, [&] { return !s.next; }, 100));
    ASSERT_EQ(s.events.size(), 1u);
    const auto* failed = std::get_if<SessionEvent::NextItemFailed>(&s.events.front().kind);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->entry_id, 7u);
    EXPECT_EQ(failed->error.to_string(), "unsupported: unrecognised container");
}

}  // namespace
}  // namespace slx
