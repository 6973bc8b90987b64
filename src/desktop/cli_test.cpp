#include "desktop/cli.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "testing/support.hpp"
#include "ui/actions/key_table.hpp"

namespace slx {
namespace {

// A parse failure is recorded with its text, but a default CommandLine is still returned. The test
// then goes on, and its other expectations fail instead of it reading an absent value.
CommandLine parsed(std::vector<std::string> args) {
    auto line = cli::parse(args);
    EXPECT_TRUE(line) << line.error();
    return line.value_or(CommandLine{});
}

// Traced through parse: "--fullscreen=0" still sets fullscreen because values attached to flags
// are dropped. "--data-dir=" stores an empty string. "-1" is taken as --exit-after's value in
// spite of its dash. "--press 2:" adds an empty key. After "--", even "--help" and "-" are paths.
TEST(CliParse, ValuesAndFlags) {
    const auto line =
        parsed({"--press", "2:b", "a.mp4", "--press=3.5:ctrl+f", "--fullscreen=0", "--data-dir=", "--window", "800X600",
                "--exit-after", "-1", "--press", "2:", "--report", "--paused", "--", "-x.mp4", "--help", "-"});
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

// The second --window wins, and "+16384x90" is accepted at both edges of the range. A non-UTF-8
// byte survives in both a value and a path, and an empty argument is kept as a path.
TEST(CliParse, RepeatedOptionsOverwriteAndBytesStay) {
    const std::string latin1 = "caf\xe9.mp3";
    const auto line = parsed({"--window=800x600", "--window", "+16384x90", "--screenshot", latin1, latin1, ""});
    EXPECT_EQ(line.window, std::pair(16384u, 90u));
    EXPECT_EQ(line.screenshot, latin1);
    EXPECT_EQ(line.paths, (std::vector<std::string>{latin1, ""}));
}

// Every text is passed as the value of --exit-after, so a refused one must give exactly
// "--exit-after: not a number". EXPECT_EQ on doubles treats -0.0 and 0.0 as equal, so the sign of
// zero goes unchecked here.
TEST(CliParse, Numbers) {
    struct Case {
        const char* text;
        std::optional<double> value;  // nullopt: "not a number"
    };
    const Case cases[] = {
        {"2", 2.0},
        {"+2.5", 2.5},
        {"1e3", 1000.0},
        {".5", 0.5},
        {"1.", 1.0},
        {"-0", -0.0},
        {"2.5s", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"nan(1)", std::nullopt},
        {"1e", std::nullopt},
        // Beyond the double range: an infinity, or zero for a tiny value.
        {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL},
        {"+1e400", HUGE_VAL},
        {"1e-999", 0.0},
        {"-1e-999", -0.0},
        {"1e999x", std::nullopt},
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
    // NaN never equals itself, so these values are checked by class with isinf or isnan rather
    // than with EXPECT_EQ.
    for (const char* text : {"inf", "INFINITY", "-Inf", "NaN"}) {
        auto line = cli::parse({"--screenshot-after", text});
        ASSERT_TRUE(line && line->screenshot_after) << text;
        EXPECT_TRUE(std::isinf(*line->screenshot_after) || std::isnan(*line->screenshot_after)) << text;
    }
}

// Only the first error is reported. "4294967295x90" still fits uint32_t and fails only on range,
// while "4294967296x90" fails as a bad width. "--foo=bar" names just the part before "=".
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

// The DirEnvironment fields are given in the order xdg_data_home, home and tmpdir. A trailing
// slash in XDG_DATA_HOME adds no second "/". With no home, an unset or empty TMPDIR falls back to
// "/tmp". shared_fallback is true only for the temporary-directory paths.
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
        {"file:///a%00b", "/a%00b"},             // a NUL would cut the path at the open
        {"file:///caf%E9.mp3", "/caf\xe9.mp3"},  // Latin-1 bytes stay bytes
        {"file:///%C3%A9%2f", "/\xc3\xa9/"},
        {"/plain/path%20", "/plain/path%20"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::file_uri_to_path(c.uri), c.path) << c.uri;
}

TEST(CliHelp, EqualsTheGoldenFile) {
    const auto golden = test::read_testdata("desktop/help.txt");
    // Stops here if the golden file is missing or empty, so the comparison below never runs
    // against no text.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(cli::help_text(), std::string(golden.begin(), golden.end()));
}

// What a run of the program prints and answers for an argument list that
// fails or answers before any window opens.
struct Answer {
    // The process exit status that run returns.
    int status = 0;
    std::string out;
    std::string err;
};

// Splitting with >> means no argument in these tests can contain a space or be empty. Both streams
// are captured only around the call to run.
Answer run_with(const std::string& line) {
    std::vector<std::string> args;
    std::istringstream words(line);
    for (std::string word; words >> word;) args.push_back(word);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Answer answer;
    answer.status = cli::run(args);
    answer.out = testing::internal::GetCapturedStdout();
    answer.err = testing::internal::GetCapturedStderr();
    return answer;
}

// Parse errors give status 2 and one "solvane: " line on standard error; for those, standard
// output must also be empty. "--window" alone fails with the table's needs text. "--integration
// status" is expected to answer 11, not applicable, where the tests run.
TEST(CliRun, ArgumentsThatFailOrAnswerAtOnce) {
    struct Case {
        int status;
        const char* message;  // standard error without its line feed
        const char* args;     // split at spaces
    };
    const Case cases[] = {
        {2, "solvane: --window: size out of range", "--window 159x600"},
        {2, "solvane: --window: size out of range", "--window 100x10"},
        {2, "solvane: --window: size out of range", "--window=16385x600"},
        {2, "solvane: --window: bad width", "--window abcx600x"},
        {2, "solvane: --window: bad width", "--window x600"},
        {2, "solvane: --window: bad width", "--window 99999999999x1"},
        {2, "solvane: --window: bad height", "--window 800x"},
        {2, "solvane: --window: bad height", "--window 800x-1"},
        {2, "solvane: --window needs WxH, for example 1280x720", "--window 800"},
        {2, "solvane: --window needs WxH", "--window"},
        {2, "solvane: --press needs SEC:KEY, for example 2:b", "--press 2b"},
        {2, "solvane: --press: bad time", "--press x:b"},
        {2, "solvane: --press needs SEC:KEY", "--press"},
        {2, "solvane: --exit-after needs seconds", "--exit-after"},
        {2, "solvane: --exit-after: not a number", "--exit-after 2.5s"},
        {2, "solvane: --exit-after: not a number", "--exit-after="},
        {2, "solvane: --screenshot-after: not a number", "--screenshot-after 1,5"},
        {2, "solvane: --integration needs add, remove or status", "--integration foo"},
        {2, "solvane: --integration needs add, remove or status", "--integration"},
        {2, "solvane: --data-dir needs a directory", "--data-dir"},
        {2, "solvane: --update-manifest needs a URL or a path", "--update-manifest"},
        {2, "solvane: --screenshot needs a file name", "--screenshot"},
        {2, "solvane: --report needs a file name", "--report"},
        {2, "solvane: unknown option --foo (try --help)", "--foo=bar"},
        {2, "solvane: unknown option -v (try --help)", "-v"},
        {2, "solvane: unknown option -h=1 (try --help)", "-h=1"},
        {2, "solvane: unknown option --Help (try --help)", "--Help"},
        {2, "solvane: unknown option --bogus (try --help)", "--help --bogus"},
        {2, "solvane: unknown option --bogus (try --help)", "--window 800x600 --bogus"},
        {0, "", "--version"},
        {0, "", "-V --fullscreen=no"},
        {1, "solvane: could not check for updates: /nonexistent/m.json: No such file or directory",
         "--update-now --update-manifest /nonexistent/m.json"},
        {11, "", "--integration status"},
    };
    for (const auto& c : cases) {
        const Answer got = run_with(c.args);
        EXPECT_EQ(got.status, c.status) << c.args;
        // An empty message means standard error must be empty; otherwise it holds exactly that one
        // line.
        EXPECT_EQ(got.err, c.message[0] ? std::string(c.message) + "\n" : "") << c.args;
        if (c.status == 2) {
            EXPECT_EQ(got.out, "") << c.args;
        }
    }
}

// The help text, byte for byte, also when --version comes first.
TEST(CliRun, HelpWinsOverEverythingElse) {
    const auto golden = test::read_testdata("desktop/help.txt");
    // Help wins even after --version, and "--help=1" counts as --help because the value attached
    // to a flag is dropped.
    for (const char* args : {"--help", "-h", "--version --help", "--help=1 --paused"}) {
        const Answer got = run_with(args);
        EXPECT_EQ(got.status, 0) << args;
        EXPECT_EQ(got.out, std::string(golden.begin(), golden.end())) << args;
        EXPECT_EQ(got.err, "") << args;
    }
}

TEST(CliRun, VersionLine) {
    const Answer got = run_with("--version");
    // The two streams are joined, so this test does not depend on which one carries the version
    // line.
    EXPECT_EQ(got.out + got.err, "solvane 1.0.0-rc9.1\n");
}

// Ctrl+F marks a favourite; the library's search opens with "/".
TEST(CliHelp, NamesTheKeyThatSearches) {
    // The first check needs "/" to be named for search. The second makes sure the key text of
    // ToggleFavorite, followed by " search", appears nowhere in the help.
    const std::string_view help = cli::help_text();
    EXPECT_NE(help.find(", / search."), std::string_view::npos);
    EXPECT_EQ(help.find(actions::key_text(cmd::ToggleFavorite{}) + " search"), std::string_view::npos);
}

}  // namespace
}  // namespace slx
