#include "desktop/script.hpp"

#include <gtest/gtest.h>

namespace slx::script {
namespace {

TEST(Script, ParseKey) {
    const Modifiers none;
    const Modifiers ctrl_shift{.shift = true, .ctrl = true};
    const struct {
        std::string_view text;
        std::optional<std::pair<Key, Modifiers>> key;
    } rows[] = {
        {"Ctrl+Shift+F", std::pair{Key::character(U'F'), ctrl_shift}},
        {"shift+ctrl+f", std::pair{Key::character(U'f'), ctrl_shift}},
        {"B", std::pair{Key::character(U'B'), none}},
        {"é", std::pair{Key::character(U'é'), none}},
        {"SPACE", std::pair{Key(Key::Kind::Space), none}},
        {"return", std::pair{Key(Key::Kind::Enter), none}},
        {"Esc", std::pair{Key(Key::Kind::Escape), none}},
        {"alt+left", std::pair{Key(Key::Kind::ArrowLeft), Modifiers{.alt = true}}},
        {"PageDown", std::pair{Key::named("PageDown"), none}},
        {"tab", std::pair{Key::named("Tab"), none}},
        {"+", std::pair{Key::character(U'+'), none}},
        {"ctrl++", std::pair{Key::character(U'+'), Modifiers{.ctrl = true}}},
        {"", std::nullopt},
        {"ctrl+", std::nullopt},
        {"foo", std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const auto& row : rows) {
        const auto key = parse_key(row.text);
        ASSERT_EQ(key.has_value(), row.key.has_value()) << row.text;
        if (!key) continue;
        EXPECT_TRUE(key->first == row.key->first) << row.text;
        EXPECT_EQ(key->second, row.key->second) << row.text;
    }
}

TEST(Script, PressesComeInTimeOrderAsPressAndRelease) {
    auto presses = parse_presses({{2, "b"}, {1, "a"}, {1, "foo"}, {1, "c"}, {3, "ctrl+"}});
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_TRUE(take_presses(presses, 0.99).empty());
    const auto first = take_presses(presses, 1.0);
    ASSERT_EQ(first.size(), 4u);  // a, then c: equal times keep the command line's order
    EXPECT_TRUE(std::get<input::KeyPressed>(first[0]).key == Key::character(U'a'));
    EXPECT_TRUE(std::get<input::KeyReleased>(first[1]).key == Key::character(U'a'));
    EXPECT_TRUE(std::get<input::KeyPressed>(first[2]).key == Key::character(U'c'));
    EXPECT_FALSE(std::get<input::KeyPressed>(first[2]).repeat);
    EXPECT_EQ(take_presses(presses, 5).size(), 2u);
    EXPECT_TRUE(presses.empty());
}

TEST(Script, JsonString) {
    EXPECT_EQ(json_string("a \"b\"\nc\\d\x01 é"), "\"a \\\"b\\\"\\u000ac\\\\d\\u0001 é\"");
    EXPECT_EQ(json_string(""), "\"\"");
}

TEST(Script, ReportLayout) {
    ReportValues v;
    v.state = 4;
    v.saw_playing = true;
    v.position_us = 2'999'999;
    v.max_position_us = 3'000'000;
    v.duration_us = 3'000'000;
    v.first_sample = ClockSample{1.5, 1'000'000};
    v.last_sample = ClockSample{3.5, 3'000'000};
    v.title = "Tone \"A\"\n";
    v.queue_len = 1;
    v.window_width = 1280;
    v.window_height = 720;
    v.audio_backend = "none";
    v.library_roots = {"/m", "/v"};
    v.dialog = "Settings";
    const std::string report = format_report(v);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 39);
    EXPECT_TRUE(report.starts_with("{\n  \"version\": \"1.0.0-rc9.1\",\n  \"state\": \"Playing\",\n"));
    for (const std::string_view line :
         {"  \"position_ms\": 2999,\n", "  \"duration_ms\": 3000,\n", "  \"clock_ratio\": 1.0000,\n",
          "  \"clock_span_s\": 2.000,\n", "  \"title\": \"Tone \\\"A\\\"\\u000a\",\n", "  \"video_size\": [0, 0],\n",
          "  \"window\": [1280, 720, 1.00],\n", "  \"library_roots\": [\"/m\", \"/v\"],\n",
          "  \"dialog\": \"Settings\",\n", "  \"target_lufs\": -14,\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(report.ends_with("  \"level_mode\": \"track\"\n}\n"));
}

TEST(Script, ReportWithoutSamples) {
    ReportValues v;
    const std::string report = format_report(v);
    for (const std::string_view line : {"  \"state\": \"Idle\",\n", "  \"duration_ms\": -1,\n",
                                        "  \"clock_ratio\": null,\n", "  \"clock_span_s\": 0.000,\n",
                                        "  \"library_roots\": [],\n", "  \"dialog\": null,\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    // Samples less than a second apart give no ratio but their span.
    v.first_sample = ClockSample{1.0, 1'000'000};
    v.last_sample = ClockSample{1.5, 1'400'000};
    EXPECT_NE(format_report(v).find("\"clock_ratio\": null,\n  \"clock_span_s\": 0.500,"), std::string::npos);
}

}  // namespace
}  // namespace slx::script
