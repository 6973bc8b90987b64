// Random events, hostile values among them, and random snapshots through the
// player screen: no crash, no hang, no non-finite payload, and the state's
// invariants hold after every step.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/arith.hpp"
#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

// Fuzzer draws every event and snapshot from one generator, so the whole sequence depends on the
// order in which its members are called.
struct Fuzzer {
    // A fixed seed makes each run draw the same sequence, so a failure reported at event i happens
    // again at the same event.
    std::mt19937_64 rng{20261213};

    template <class T>
    T pick(std::initializer_list<T> values) {
        // Picks an entry by taking the draw modulo the list size. Repeating an entry in the list
        // makes it more likely.
        return values.begin()[rng() % values.size()];
    }
    bool coin() { return rng() & 1; }

    float coordinate() {
        // Three draws in four give an ordinary coordinate from -100 to 1899 (a draw of 0 gives
        // -100). The fourth draw gives a non-finite, huge or signed-zero value.
        if (rng() % 4 != 0) return float(rng() % 2000) - 100.0f;
        return pick<float>({NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, 65535.0f, -0.0f});
    }
    float scale() { return pick<float>({1.0f, 2.0f, 1.5f, NAN, 0.0f, 0.3f, -1.0f, INFINITY, 1e30f, 0.5f}); }
    float scroll() {
        // Two draws in three give a whole amount from -100 to 99. The third gives a non-finite or
        // huge value, or exactly one notch of 40.
        if (rng() % 3 != 0) return float(int(rng() % 200) - 100);
        return pick<float>({NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 40.0f, -40.0f});
    }
    int64_t time(int64_t now) {
        // Forty-nine draws in fifty move the clock forward by less than 40'000 through sat_add.
        // The fiftieth sets it to an extreme or to a value below the current time, so time can
        // also go backwards.
        if (rng() % 50 != 0) return sat_add(now, int64_t(rng() % 40'000));
        return pick<int64_t>({std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 0, -1});
    }

    Key key() {
        switch (rng() % 6) {
            case 0: return Key::character(pick<char32_t>({U'\0', U'\U0010FFFF', U'k', U'L', U'q', U'?', U']', U'Ж'}));
            case 1: return Key::character(char32_t(U' ' + rng() % 96));
            case 2: return Key(Key::Kind(rng() % 10));
            case 3: return Key::named(pick<const char*>({"Tab", "PageUp", "PageDown", "F10", "ContextMenu", ""}));
            // One name in 64 is 1 << 20 characters long, and the rest are three characters.
            case 4: return Key::named(std::string(rng() % 64 == 0 ? 1 << 20 : 3, 'x'));  // a 1 MB text now and then
            default: return Key(Key::Kind::Enter);
        }
    }

    UiEvent event() {
        // Pointer moves take two of the eleven slots, so they come twice as often as any other
        // kind of event.
        switch (rng() % 11) {
            case 0: {
                // Shift and ctrl are fair coins, and the last two flags are set one time in eight.
                Modifiers m{coin(), coin(), rng() % 8 == 0, rng() % 8 == 0};
                return input::KeyPressed{coin(), m, key()};
            }
            case 1: return input::KeyReleased{{}, key()};
            case 2:
            case 3: return input::PointerMoved{coordinate(), coordinate()};
            case 4:
                return input::PointerPressed{pick<uint8_t>({0, 0, 0, 1, 2, 3, 4, 5, 255}), coordinate(), coordinate()};
            case 5: return input::PointerReleased{pick<uint8_t>({0, 0, 0, 1, 2, 5, 255}), coordinate(), coordinate()};
            case 6: return input::Scroll{coordinate(), scroll()};
            case 7:
                return input::Resized{pick<uint32_t>({0, 1, 640, 1280, 65535, 599, 880}),
                                      pick<uint32_t>({0, 1, 480, 720, 65535}), scale()};
            case 8: return input::Focus{coin()};
            case 9: return input::FileHover{coin()};
            default: return input::Paste{"x"};
        }
    }

    NowPlaying snapshot() {
        NowPlaying np;
        np.state = PlaybackState(rng() % 7);
        // Half the snapshots leave the duration unset. The others get zero, a negative value, the
        // maximum, or an ordinary length.
        if (coin()) np.duration = pick<int64_t>({0, -5, std::numeric_limits<int64_t>::max(), 60'000'000});
        np.position = pick<int64_t>({-1, 0, 70'000'000, std::numeric_limits<int64_t>::max()});
        np.volume = pick<float>({NAN, -1.0f, 2.0f, 0.5f});
        np.speed = pick<float>({NAN, 0.0f, 1e30f, 1.0f});
        np.fullscreen = coin();
        np.has_next = coin();
        np.offer_state.quit_offered = coin();
        return np;
    }
};

// Only these three commands carry a float, so every other command passes.
bool finite_payload(const Command& c) {
    if (const auto* s = std::get_if<cmd::SeekToFraction>(&c)) return std::isfinite(s->fraction);
    if (const auto* v = std::get_if<cmd::SetVolume>(&c)) return std::isfinite(v->level);
    if (const auto* v = std::get_if<cmd::SetSpeed>(&c)) return std::isfinite(v->factor);
    return true;
}

TEST(PlayerInputFuzz, RandomEventsKeepTheStateSound) {
    Fuzzer f;
    UiState ui(false);
    NowPlaying np = f.snapshot();
    NowPlaying many_rows = f.snapshot();
    // This snapshot is built once with 100'000 queue rows and reused whenever a large queue is
    // wanted.
    many_rows.queue_rows =
        SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::vector<QueueRow>(100'000)));
    int64_t now = 0;
    size_t commands = 0;
    for (int i = 0; i < 100'000; ++i) {
        // The snapshot changes every 500 events. Every 5000th event, including event 0, gets the
        // large queue instead of a random one.
        if (i % 500 == 0) np = i % 5000 == 0 ? many_rows : f.snapshot();
        now = f.time(now);
        // Each command is checked as it is returned: its payload must be finite, and seek
        // fractions and volume levels must lie within [0, 1].
        for (const Command& c : ui.handle_event(f.event(), now, np)) {
            ASSERT_TRUE(finite_payload(c)) << "event " << i;
            if (const auto* s = std::get_if<cmd::SeekToFraction>(&c)) {
                ASSERT_TRUE(s->fraction >= 0 && s->fraction <= 1);
            }
            if (const auto* v = std::get_if<cmd::SetVolume>(&c)) {
                ASSERT_TRUE(v->level >= 0 && v->level <= 1);
            }
            ++commands;
        }
        // A tick runs on every seventh event, with a time that may be far ahead of or behind the
        // event time.
        if (i % 7 == 0) ui.tick(f.time(now), np);
        // These invariants must hold after every event, whatever values the event carried.
        ASSERT_GE(ui.viewport_width, 1u);
        ASSERT_GE(ui.viewport_height, 1u);
        ASSERT_TRUE(std::isfinite(ui.scale) && ui.scale >= 0.5f);
        ASSERT_TRUE(ui.controls_visibility >= 0.0f && ui.controls_visibility <= 1.0f);
        ASSERT_TRUE(std::isfinite(ui.scroll_accumulator));
        ASSERT_TRUE(std::isfinite(ui.pointer_x) && std::isfinite(ui.pointer_y));
    }
    // Checks that the screen still produces commands under random input, rather than passing
    // because it ignored everything.
    EXPECT_GT(commands, 1000u);
}

// All 10'000 events share one timestamp, then a single tick runs. This stresses any per-frame
// handling of events.
TEST(PlayerInputFuzz, TenThousandEventsInOneFrame) {
    Fuzzer f;
    UiState ui(false);
    const NowPlaying np = test::snapshot(PlaybackState::Playing);
    for (int i = 0; i < 10'000; ++i) ui.handle_event(f.event(), 1'000'000, np);
    ui.tick(1'000'000, np);
    EXPECT_TRUE(ui.controls_visibility >= 0.0f && ui.controls_visibility <= 1.0f);
}

}  // namespace
}  // namespace slx
