/*
 * Tests menu_entry in a temporary home with a PrivateDesktopDirs in place. It checks the generated
 * desktop file and its desktop-file-validate result, the icons, the cache-tool calls, and the
 * refusal to touch unmarked entries. RecordingRunner stores each tool call as one line, so calls
 * compare as strings. One test uses the real SpawnRunner with fake programs on PATH.
 */
#include "update/menu_entry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testing/fake_programs.hpp"
#include "testing/private_desktop_dirs.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"
#include "testing/tool_output.hpp"
#include "update/menu_icons.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stale status prints as "stale " plus the recorded path, so an empty recording reads "stale "
// with a trailing space.
std::string status_name(const MenuEntryStatus& status) {
    if (std::holds_alternative<MenuEntryStatus::Absent>(status.state)) return "absent";
    if (std::holds_alternative<MenuEntryStatus::Current>(status.state)) return "current";
    if (std::holds_alternative<MenuEntryStatus::Foreign>(status.state)) return "foreign";
    return "stale " + std::get<MenuEntryStatus::Stale>(status.state).recorded;
}

struct RecordingRunner final : CommandRunner {
    // Joins the program and its arguments with single spaces; nothing is run.
    void run(const std::string& program, const std::vector<std::string>& args) override {
        std::string line = program;
        for (const auto& arg : args) line += " " + arg;
        calls.push_back(line);
    }
    std::vector<std::string> calls;
};

// Members are built in declaration order, so data_ and entry_ can use home_'s path; data_ does not
// exist until add creates it.
class MenuEntry : public ::testing::Test {
protected:
    const test::PrivateDesktopDirs desktop_;
    test::TempFolder home_;
    std::string data_ = home_.path() + "/data";
    std::string entry_ = menu_entry::desktop_path(data_);
    RecordingRunner runner_;
};

// Each path exercises one escape. A space forces quotes and "%" is doubled. A backslash, "$" or
// double quote is escaped inside quotes, then doubled by the value escape.
TEST_F(MenuEntry, EntriesForAwkwardPathsValidateAndReadBackAsCurrent) {
    const struct {
        std::string path;
        std::string exec;
    } cases[] = {
        {"/opt/Solvane.AppImage", "Exec=/opt/Solvane.AppImage %U"},
        {"/home/u/My Apps/Solvane.AppImage", R"(Exec="/home/u/My Apps/Solvane.AppImage" %U)"},
        {"/home/u/100%/Solvane.AppImage", "Exec=/home/u/100%%/Solvane.AppImage %U"},
        {R"(/home/u/a\b/Solvane.AppImage)", R"(Exec="/home/u/a\\\\b/Solvane.AppImage" %U)"},
        {"/home/u/$HOME/Solvane.AppImage", R"(Exec="/home/u/\\$HOME/Solvane.AppImage" %U)"},
        {R"(/home/u/"q"/Solvane.AppImage)", R"(Exec="/home/u/\\"q\\"/Solvane.AppImage" %U)"},
    };
    // All cases share one entry file, so each add overwrites the last, and the final stale check
    // sees the last path recorded.
    for (const auto& c : cases) {
        const auto added = menu_entry::add(data_, c.path, runner_);
        ASSERT_TRUE(added) << c.path << ": " << added.error();
        const std::string text = read_text(entry_);
        EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << c.path << "\n" << text;
        // Passes only when desktop-file-validate runs and prints nothing.
        const auto validated = test::tool_output({"desktop-file-validate", entry_});
        EXPECT_TRUE(validated && validated->empty()) << c.path << ": desktop-file-validate refused it";
        EXPECT_EQ(status_name(menu_entry::status(data_, c.path)), "current") << c.path;
    }
    EXPECT_EQ(status_name(menu_entry::status(data_, "/elsewhere/Solvane.AppImage")),
              R"(stale /home/u/"q"/Solvane.AppImage)");
}

TEST_F(MenuEntry, WritesTheSixIconsAndTellsTheCacheTools) {
    ASSERT_TRUE(menu_entry::add(data_, "/opt/Solvane.AppImage", runner_));
    for (const int size : menu_entry::icon_sizes) {
        const std::string png = read_text(menu_entry::icon_path(data_, size));
        ASSERT_GE(png.size(), 24u) << size;
        // Reads a big-endian 32-bit word. In a PNG, bytes 16 and 20 hold the IHDR width and
        // height, so each icon's pixel size is checked.
        const auto be32 = [&](size_t at) {
            return static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                         static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
        };
        EXPECT_EQ(be32(16), static_cast<uint32_t>(size));
        EXPECT_EQ(be32(20), static_cast<uint32_t>(size));
        EXPECT_EQ(png.size(), menu_entry::icon_png(size).size()) << size;
    }
    const std::vector<std::string> calls = {
        "update-desktop-database -q " + data_ + "/applications",
        "gtk-update-icon-cache -q -f -t " + data_ + "/icons/hicolor",
    };
    // One call per tool, in this order, naming folders under the data home.
    EXPECT_EQ(runner_.calls, calls);

    ASSERT_TRUE(menu_entry::remove(data_, runner_));
    EXPECT_FALSE(fs::exists(entry_));
    for (const int size : menu_entry::icon_sizes) EXPECT_FALSE(fs::exists(menu_entry::icon_path(data_, size)));
    // Already gone: the icons are looked for again and it succeeds.
    std::ofstream(menu_entry::icon_path(data_, 16)) << "left";
    // With the entry gone, the marker check is skipped and the stray icon is still unlinked.
    EXPECT_TRUE(menu_entry::remove(data_, runner_));
    EXPECT_FALSE(fs::exists(menu_entry::icon_path(data_, 16)));
}

TEST_F(MenuEntry, AnotherProgramsEntryIsNeverTouched) {
    fs::create_directories(fs::path(entry_).parent_path());
    // CRLF line ends and no marker line; the file must come back byte for byte and no cache tool
    // may run.
    const std::string theirs = "[Desktop Entry]\r\nType=Application\r\nName=Other\r\nExec=other\r\n";
    std::ofstream(entry_) << theirs;
    EXPECT_EQ(status_name(menu_entry::status(data_, "/opt/S.AppImage")), "foreign");
    EXPECT_EQ(menu_entry::add(data_, "/opt/S.AppImage", runner_).error(),
              "another program already has a menu entry with this name; it was left alone");
    EXPECT_EQ(menu_entry::remove(data_, runner_).error(), "that menu entry was not made by Solvane; it was left alone");
    EXPECT_EQ(read_text(entry_), theirs);
    EXPECT_TRUE(runner_.calls.empty());
}

TEST_F(MenuEntry, StatusOfWhatLiesAtTheEntrysName) {
    fs::create_directories(fs::path(entry_).parent_path());
    // A FIFO or a folder counts as absent. A marker with blanks still counts as ours. An AppImage
    // line with a leading blank, or none at all, gives a stale entry recording nothing. A NUL byte
    // is kept in the recorded path.
    const struct {
        const char* name;
        std::function<void()> make;
        std::string status;
    } cases[] = {
        {"a FIFO", [&] { ::mkfifo(entry_.c_str(), 0600); }, "absent"},
        {"a folder", [&] { fs::create_directory(entry_); }, "absent"},
        {"not UTF-8", [&] { std::ofstream(entry_) << "X-Solvane-Integrated=true\n\xff\n"; }, "absent"},
        {"marker with blanks", [&] { std::ofstream(entry_) << "  X-Solvane-Integrated=true  \n"; }, "stale "},
        {"path line with blanks",
         [&] { std::ofstream(entry_) << "X-Solvane-Integrated=true\n X-Solvane-AppImage=/opt/S.AppImage\n"; },
         "stale "},
        {"a NUL byte", [&] { std::ofstream(entry_) << "X-Solvane-Integrated=true\nX-Solvane-AppImage=/opt/S\0\n"s; },
         "stale /opt/S\0"s},
    };
    for (const auto& c : cases) {
        c.make();
        EXPECT_EQ(status_name(menu_entry::status(data_, "/opt/S.AppImage")), c.status) << c.name;
        // Clears whatever the case made, whether FIFO, file or empty folder, before the next.
        fs::remove(entry_);
    }
}

TEST_F(MenuEntry, RefusesAPathWithAControlCharacter) {
    // Refused before any folder is made, so the data home stays absent.
    EXPECT_EQ(menu_entry::add(data_, "/opt/a\nb/S.AppImage", runner_).error(),
              "the AppImage's path has a control character in it");
    EXPECT_FALSE(fs::exists(data_));
}

TEST_F(MenuEntry, TheDataHomeComesFromAnAbsoluteVariableOrHome) {
    // An empty XDG_DATA_HOME is not absolute and an empty HOME gives none; a relative variable
    // falls back to HOME.
    const struct {
        const char* data;
        const char* home;
        std::optional<std::string> expected;
    } cases[] = {
        {"/x/data", "/h", "/x/data"}, {"relative/data", "/h", "/h/.local/share"}, {nullptr, "/h", "/h/.local/share"},
        {"", "", std::nullopt},       {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        const test::ScopedEnv data("XDG_DATA_HOME", c.data);
        const test::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(menu_entry::data_home(), c.expected) << (c.data ? c.data : "unset");
    }
}

// The first add runs with PATH holding only an empty folder, so neither tool is found and add must
// still succeed. Fake programs are then written; the args helper reads each one's .args file and
// turns NUL separators into spaces.
TEST_F(MenuEntry, TheDesktopRunnerWaitsForTheToolsAndLivesWithoutThem) {
    const std::string tools = home_.path() + "/bin";
    fs::create_directories(tools);
    {
        const test::ScopedEnv path("PATH", tools.c_str());
        SpawnRunner runner;
        EXPECT_TRUE(menu_entry::add(data_, "/opt/S.AppImage", runner));
    }
    for (const char* name : {"update-desktop-database", "gtk-update-icon-cache"})
        test::write_fake_program(tools, name, "");
    const std::string path = tools + ":/usr/bin:/bin";
    const test::ScopedEnv env("PATH", path.c_str());
    SpawnRunner runner;
    ASSERT_TRUE(menu_entry::remove(data_, runner));
    const auto args = [&](const char* name) {
        std::string text = read_text(tools + "/" + name + ".args");
        std::replace(text.begin(), text.end(), '\0', ' ');
        return text;
    };
    // Each recorded argument is followed by a NUL, hence the trailing space after the last path.
    EXPECT_EQ(args("update-desktop-database"), std::string(test::run_marker) + " -q " + data_ + "/applications ");
    EXPECT_EQ(args("gtk-update-icon-cache"), std::string(test::run_marker) + " -q -f -t " + data_ + "/icons/hicolor ");
}

}  // namespace
}  // namespace slx
