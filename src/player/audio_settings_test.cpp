/*
 * Tests the stored audio settings text and the setter rule through parse, to_text and change. The
 * cases cover which header lines make a text readable, how each value line is read, clamped or
 * ignored, that every in-range record comes back unchanged from a write and read, and when change
 * answers a record. Most cases are tables run in a loop, and each failure prints its input.
 */
#include "player/audio_settings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace slx {
namespace {

// Prefixed to each values case, so those cases vary only the lines after the header.
constexpr std::string_view head = "slx-audio-settings 1\n";

// A default record with one edit applied. It takes a plain function pointer, so only captureless
// lambdas fit.
AudioSettings with(void (*edit)(AudioSettings&)) {
    AudioSettings s;
    edit(s);
    return s;
}

// A header is read with spaces or a CR around it, any version or none, even with no space before
// the version. A different word, a leading blank line, upper case or empty text is not read.
TEST(AudioSettings, HeaderDecidesWhetherTheTextIsRead) {
    const struct {
        std::string text;
        bool read;
    } cases[] = {
        {"slx-audio-settings 1\ncrossfade=1\n", true},        {"slx-audio-settings 7\ncrossfade=1\n", true},
        {"  slx-audio-settings 1 \r\ncrossfade=1\r\n", true}, {"slx-audio-settings\ncrossfade=1", true},
        {"slx-audio-settings2\ncrossfade=1", true},           {"slx-app-settings 1\ncrossfade=1\n", false},
        {"slx-audio-setting 1\ncrossfade=1\n", false},        {"\nslx-audio-settings 1\ncrossfade=1\n", false},
        {"SLX-AUDIO-SETTINGS 1\ncrossfade=1\n", false},       {"", false},
    };
    for (const auto& c : cases) {
        const auto parsed = audio_settings::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.read) << c.text;
        if (parsed) {
            // Each readable case also applies its crossfade=1 line.
            EXPECT_TRUE(parsed->crossfade) << c.text;
        }
    }
    // A header alone, without even a newline, gives the default record.
    EXPECT_EQ(audio_settings::parse("slx-audio-settings 1"), AudioSettings{});
}

// Numbers inside the field's type but out of range clamp (0 to 2, -128 to -23). Numbers past the
// type (300, -200, twenty digits), a "-" on the unsigned field, a sign alone or trailing text
// leave the default.
TEST(AudioSettings, ValuesAreReadClampedOrIgnored) {
    const AudioSettings defaults;
    const struct {
        std::string lines;
        AudioSettings expected;
    } cases[] = {
        {"crossfade_secs=0", with([](AudioSettings& s) { s.crossfade_secs = 2; })},
        {"crossfade_secs=60", with([](AudioSettings& s) { s.crossfade_secs = 10; })},
        {"crossfade_secs=+7", with([](AudioSettings& s) { s.crossfade_secs = 7; })},
        {"crossfade_secs=300", defaults},
        {"crossfade_secs=-3", defaults},
        {"crossfade_secs=-0", defaults},
        {"crossfade_secs=+", defaults},
        {"crossfade_secs=", defaults},
        {"crossfade_secs=7s", defaults},
        {"crossfade_secs=99999999999999999999", defaults},
        {"crossfade_secs=8\ncrossfade_secs=junk", with([](AudioSettings& s) { s.crossfade_secs = 8; })},
        {"crossfade_secs=8\ncrossfade_secs=3", with([](AudioSettings& s) { s.crossfade_secs = 3; })},
        {"target_lufs=-30", with([](AudioSettings& s) { s.target_lufs = -23; })},
        {"target_lufs=0", with([](AudioSettings& s) { s.target_lufs = -10; })},
        {"target_lufs=+12", with([](AudioSettings& s) { s.target_lufs = -10; })},
        {"target_lufs=-18", with([](AudioSettings& s) { s.target_lufs = -18; })},
        {"target_lufs=-128", with([](AudioSettings& s) { s.target_lufs = -23; })},
        {"target_lufs=-200", defaults},
        {"target_lufs=-", defaults},
        {"target_lufs=+-5", defaults},
        {"target_lufs=-99999999999999999999", defaults},
        {"crossfade=yes", defaults},
        {"crossfade=on\nauto_level=true", with([](AudioSettings& s) { s.crossfade = s.auto_level = true; })},
        {"crossfade=1\ncrossfade=false", defaults},
        {"  crossfade  =  1  ", with([](AudioSettings& s) { s.crossfade = true; })},
        {"Crossfade=1", defaults},
        {"crossfade", defaults},
        {"level_mode=album", with([](AudioSettings& s) { s.level_mode = LevelMode::Album; })},
        {"level_mode=Album", defaults},
        {"crossfade=1\r\nlevel_mode=album\r\n", with([](AudioSettings& s) {
             s.crossfade = true;
             s.level_mode = LevelMode::Album;
         })},
        {"auto_level=1=1", defaults},
        {"volume=3", defaults},
    };
    for (const auto& c : cases) {
        const auto parsed = audio_settings::parse(std::string(head) + c.lines);
        ASSERT_TRUE(parsed) << c.lines;
        EXPECT_EQ(*parsed, c.expected) << c.lines;
    }
}

// Every field is written, including defaults, each line ending in a newline.
TEST(AudioSettings, TheTextIsSixLinesInAFixedOrder) {
    AudioSettings s;
    s.crossfade = true;
    EXPECT_EQ(audio_settings::to_text(s),
              "slx-audio-settings 1\ncrossfade=1\ncrossfade_secs=5\nauto_level=0\ntarget_lufs=-14\nlevel_mode=track\n");
}

// 2 x 2 x 2 x 9 x 14 = 1008 in-range records, all compared after to_text then parse.
TEST(AudioSettings, EveryValidRecordSurvivesWriteAndRead) {
    int records = 0;
    for (const bool crossfade : {false, true})
        for (const bool auto_level : {false, true})
            for (const LevelMode mode : {LevelMode::Track, LevelMode::Album})
                for (int secs = 2; secs <= 10; ++secs)
                    for (int lufs = -23; lufs <= -10; ++lufs) {
                        const AudioSettings s{crossfade, auto_level, mode, static_cast<uint8_t>(secs),
                                              static_cast<int8_t>(lufs)};
                        EXPECT_EQ(audio_settings::parse(audio_settings::to_text(s)), s);
                        ++records;
                    }
    EXPECT_EQ(records, 1008);
}

// A wanted 1 clamps to 2, which differs from the default 5, so it is a change. Asking for 2 again
// matches and gives none.
TEST(AudioSettings, ASetterChangesOnlyWhenTheClampedRecordDiffers) {
    const AudioSettings current;
    AudioSettings wanted = current;
    wanted.crossfade_secs = 1;
    const auto first = audio_settings::change(current, wanted);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->settings.crossfade_secs, 2);
    EXPECT_EQ(first->text, audio_settings::to_text(first->settings));

    wanted = first->settings;
    wanted.crossfade_secs = 2;
    EXPECT_FALSE(audio_settings::change(first->settings, wanted));

    // A wanted 5 clamps to -10. Repeating the same wanted against that result gives none, because
    // the clamped record equals the current one.
    wanted.target_lufs = 5;
    const auto loud = audio_settings::change(first->settings, wanted);
    ASSERT_TRUE(loud);
    EXPECT_EQ(loud->settings.target_lufs, -10);
    EXPECT_FALSE(audio_settings::change(loud->settings, wanted));
}

}  // namespace
}  // namespace slx
