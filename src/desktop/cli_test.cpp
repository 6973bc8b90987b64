#include "desktop/cli.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/support.hpp"
#include "ui/actions/key_table.hpp"

namespace slx {
namespace {

CommandLine parsed(std::vector<std::string> args) {
    auto line = cli::parse(args);
    EXPECT_TRUE(line) << line.error();
    return line.value_or(CommandLine{});
}

TEST(CliParse, ValuesAndFlags) {
    const auto line = parsed({"--press", "2:b", "a.mp4", "--press=3.5:ctrl+f", "--fullscreen=0", "--data-dir=",
                              "--window", "800X600", "--exit-after", "-1", "--press", "2:", "--report", "--paused",
                              "--", "-x.mp4", "--help", "-"});
    EXPECT_EQ(line.presses, (std::vector<Press>{{2.0, "b"}, {3.5, "ctrl+f"}, {2.0, ""}}));
    EXPECT_TRUE(line.fullscreen);
    EXPECT_EQ(line.data_dir, "");
    EXPECT_EQ(line.window, std::pair(800u, 600u));
    EXPECT_EQ(line.exit_after, -1.0);
    EXPECT_EQ(line.report, "--paused");  // the next argument is always the value
    EXPECT_FALSE(line.paused);
    EXPECT_FALSE(line.help);  // after "--"
    EXPECT_EQ(line.paths, (std::vector<std::string>{"a.mp4", "-x.mp4", "--help", "-"}));
}

TEST(CliParse, RepeatedOptionsOverwriteAndBytesStay) {
    const std::string latin1 = "caf\xe9.mp3";
    const auto line = parsed({"--window=800x600", "--window", "+16384x90", "--screenshot", latin1, latin1, ""});
    EXPECT_EQ(line.window, std::pair(16384u, 90u));
    EXPECT_EQ(line.screenshot, latin1);
    EXPECT_EQ(line.paths, (std::vector<std::string>{latin1, ""}));
}

TEST(CliParse, Numbers) {
    struct Case {
        const char* text;
        std::optional<double> value;  // nullopt: "not a number"
    };
    const Case cases[] = {
        {"2", 2.0},     {"+2.5", 2.5},       {"1e3", 1000.0}, {".5", 0.5},        {"1.", 1.0},
        {"-0", -0.0},   {"2.5s", std::nullopt}, {"", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt},
        {"+-1", std::nullopt}, {" 1", std::nullopt}, {"nan(1)", std::nullopt}, {"1e", std::nullopt},
    };
    for (const auto& c : cases) {
        auto line = cli::parse({"--exit-after", c.text});
        if (c.value) {
            ASSERT_TRUE(line) << c.text;
            EXPECT_EQ(line->exit_after, c.value) << c.text;
        } else {
            EXPECT_EQ(line.error(), "--exit-after: not a number") << c.text;
        }
    }
    for (const char* text : {"inf", "INFINITY", "-Inf", "NaN"}) {
        auto line = cli::parse({"--screenshot-after", text});
        ASSERT_TRUE(line && line->screenshot_after) << text;
        EXPECT_TRUE(std::isinf(*line->screenshot_after) || std::isnan(*line->screenshot_after)) << text;
    }
}

TEST(CliParse, Failures) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--window", "99999999999x1"}, "--window: bad width"},
        {{"--window", "4294967296x90"}, "--window: bad width"},
        {{"--window", "4294967295x90"}, "--window: size out of range"},
        {{"--window", "100x10"}, "--window: size out of range"},
        {{"--window", "800x"}, "--window: bad height"},
        {{"--window", "abcx600x"}, "--window: bad width"},
        {{"--window", "++8x600"}, "--window: bad width"},
        {{"--press", "2b"}, "--press needs SEC:KEY, for example 2:b"},
        {{"--press", "x:b"}, "--press: bad time"},
        {{"--exit-after"}, "--exit-after needs seconds"},
        {{"--help", "--bogus"}, "unknown option --bogus (try --help)"},
        {{"--foo=bar", "--bad"}, "unknown option --foo (try --help)"},
        {{"-V=1"}, "unknown option -V=1 (try --help)"},
        {{"--integration=Add"}, "--integration needs add, remove or status"},
    };
    for (const auto& c : cases) {
        auto line = cli::parse(c.args);
        ASSERT_FALSE(line) << c.args.front();
        EXPECT_EQ(line.error(), c.error) << c.args.front();
    }
}

TEST(CliDataDir, EveryEnvironment) {
    struct Case {
        const char* what;
        std::optional<std::string> option;
        DirEnvironment env;
        std::string path;
        bool shared;
    };
    const Case cases[] = {
        {"option as it stands", "rel/dir", {"/x", "/home/a", "/t"}, "rel/dir", false},
        {"empty option", "", {"/x", "/home/a", "/t"}, "", false},
        {"XDG_DATA_HOME", std::nullopt, {"/x/data/", "/home/a", "/t"}, "/x/data/solvane", false},
        {"relative XDG_DATA_HOME", std::nullopt, {"data", "/home/a", "/t"}, "/home/a/.local/share/solvane", false},
        {"empty XDG_DATA_HOME", std::nullopt, {"", "/home/a", "/t"}, "/home/a/.local/share/solvane", false},
        {"home", std::nullopt, {std::nullopt, "/home/a", std::nullopt}, "/home/a/.local/share/solvane", false},
        {"no home", std::nullopt, {std::nullopt, std::nullopt, "/var/tmp"}, "/var/tmp/solvane", true},
        {"no home, relative XDG", std::nullopt, {"d", std::nullopt, std::nullopt}, "/tmp/solvane", true},
        {"no home, empty TMPDIR", std::nullopt, {std::nullopt, std::nullopt, ""}, "/tmp/solvane", true},
    };
    for (const auto& c : cases) {
        CommandLine line;
        line.data_dir = c.option;
        const DataDir dir = cli::data_dir(line, c.env);
        EXPECT_EQ(dir.path, c.path) << c.what;
        EXPECT_EQ(dir.shared_fallback, c.shared) << c.what;
    }
}

TEST(CliFileUri, ToPath) {
    struct Case {
        std::string uri;
        std::string path;
    };
    const Case cases[] = {
        {"file:///home/a/My%20Song.flac", "/home/a/My Song.flac"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"file://host", "host"},
        {"file://", ""},
        {"file:///a%2", "/a%2"},
        {"file:///a%zz%", "/a%zz%"},
        {"FILE:///a", "FILE:///a"},
        {"file:/", "file:/"},
        {"file:///a+b?c#d", "/a+b?c#d"},
        {"file:///a%00b", "/a%00b"},                   // a NUL would cut the path at the open
        {"file:///caf%E9.mp3", "/caf\xe9.mp3"},        // Latin-1 bytes stay bytes
        {"file:///%C3%A9%2f", "/\xc3\xa9/"},
        {"/plain/path%20", "/plain/path%20"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::file_uri_to_path(c.uri), c.path) << c.uri;
}

TEST(CliHelp, EqualsTheGoldenFile) {
    const auto golden = test::read_testdata("desktop/help.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(cli::help_text(), std::string(golden.begin(), golden.end()));
}

// Ctrl+F marks a favourite; the library's search opens with "/".
TEST(CliHelp, NamesTheKeyThatSearches) {
    const std::string_view help = cli::help_text();
    EXPECT_NE(help.find(", / search."), std::string_view::npos);
    EXPECT_EQ(help.find(actions::key_text(cmd::ToggleFavorite{}) + " search"), std::string_view::npos);
}

}  // namespace
}  // namespace slx
