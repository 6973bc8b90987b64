/*
 * Tests the host state's starting values, the silent audio switch and how frame time follows an
 * injected clock, plus key equality and the variant positions of input events.
 */
#include "host/host_state.hpp"

#include <gtest/gtest.h>

#include "testing/manual_clock.hpp"

namespace slx {
namespace {

TEST(HostState, ValuesAtStart) {
    // Only constructs; no window, audio device or media service is opened here.
    const HostState host("/data/solvane");
    EXPECT_EQ(host.width, 1280u);
    EXPECT_EQ(host.height, 720u);
    EXPECT_EQ(host.scale, 1.0f);
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE(host.fullscreen_request);
    EXPECT_TRUE(host.picture.rgba.empty());
    EXPECT_EQ(host.picture.width, 0u);
    EXPECT_EQ(host.picture.serial, 0u);
    EXPECT_FALSE(host.frame_sink);
    EXPECT_EQ(host.frames_presented, 0u);
    EXPECT_FALSE(host.capture);
    EXPECT_EQ(host.storage.dir, "/data/solvane");
    EXPECT_EQ(host.cue_deadline_us, INT64_MAX);
    EXPECT_TRUE(host.roots.empty());
    EXPECT_FALSE(host.roots_changed);
    EXPECT_GE(host.now_us(), 0);
    ASSERT_TRUE(host.audio);
    // The output stays closed until something opens it.
    EXPECT_EQ(host.audio->backend_label(), "closed");
    EXPECT_FALSE(host.media_controls);
    EXPECT_TRUE(host.fetches);
}

TEST(HostState, NoAudioKeepsTheOutputSilent) {
    HostState host("d", system_clock(), true);
    testing::internal::CaptureStderr();
    // Opening with no_audio gives back the requested format and prints nothing, and the backend
    // then reports "none".
    EXPECT_EQ(host.audio->open(44'100, 2), (OutputFormat{44'100, 2}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(host.audio->backend_label(), "none");
}

TEST(HostState, TimeFollowsItsClock) {
    auto clock = std::make_shared<test::ManualClock>();
    const HostState host("d", clock);
    EXPECT_EQ(host.now_us(), 0);
    clock->advance(std::chrono::microseconds(16'667));
    EXPECT_EQ(host.now_us(), 16'667);
    // 3600 s plus the earlier 16,667 µs gives 3,600,016,667 µs, more than 32 bits can hold.
    clock->advance(std::chrono::seconds(3600));
    EXPECT_EQ(host.now_us(), 3'600'016'667);
}

TEST(InputEvent, KeysCompareByKindAndPayload) {
    EXPECT_EQ(Key::character(U'é'), Key::character(U'é'));
    EXPECT_NE(Key::character(U'a'), Key::character(U'A'));
    EXPECT_NE(Key::character(U' '), Key(Key::Kind::Space));
    EXPECT_EQ(Key::named("F1"), Key::named("F1"));
    EXPECT_NE(Key::named("F1"), Key::named("F10"));
    EXPECT_EQ(Key(Key::Kind::Home), Key(Key::Kind::Home));
    // The event's tag is its place in the variant.
    const UiEvent focus = input::Focus{true};
    const UiEvent pressed = input::KeyPressed{false, {.ctrl = true}, Key::character(U'v')};
    // These indexes are the positions of the alternatives in UiEvent, so reordering the variant
    // changes them.
    EXPECT_EQ(focus.index(), 10u);
    EXPECT_EQ(pressed.index(), 0u);
    EXPECT_EQ(UiEvent(input::Resized{}).index(), 6u);
}

}  // namespace
}  // namespace slx
