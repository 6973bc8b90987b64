/*
 * Tests for the mimeapps.list editor and writers: edit_mimeapps on a table of texts, config_home
 * against the environment variables, write_mimeapps through a symlink with xdg-mime reading the
 * result back, refusal of unreadable targets, and the sandbox path that edits only an existing
 * file.
 */
#include "update/defaults.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testing/private_desktop_dirs.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"
#include "testing/tool_output.hpp"

namespace slx::defaults {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view id = "org.solvane.Solvane.desktop";

// Reads the whole file as bytes, so line endings and invalid bytes come back unchanged.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cases cover a new section with its blank-line rule, reordering an existing value, a key with
// a blank before the equals sign that is left alone while a new line is added, only the first of
// two sections being edited, CRLF turned into LF, and insertion before the blank lines that
// precede the next header.
TEST(EditMimeapps, ClaimsTypesAndKeepsEverythingElse) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> types;
        std::string expected;
    } cases[] = {
        {"empty",
         "",
         {"video/mp4", "audio/flac"},
         "[Default Applications]\nvideo/mp4=org.solvane.Solvane.desktop;\naudio/flac=org.solvane.Solvane.desktop;\n"},
        {"no section, last line not blank",
         "[Added Associations]\na/b=x.desktop;",
         {"video/mp4"},
         "[Added Associations]\na/b=x.desktop;\n\n[Default Applications]\nvideo/mp4=org.solvane.Solvane.desktop;\n"},
        {"no section, last line blank",
         "[Added Associations]\n\n",
         {"video/mp4"},
         "[Added Associations]\n\n[Default Applications]\nvideo/mp4=org.solvane.Solvane.desktop;\n"},
        {"another default first",
         "[Default Applications]\n  video/mp4= vlc.desktop ;;org.solvane.Solvane.desktop;mpv.desktop\n",
         {"video/mp4"},
         "[Default Applications]\nvideo/mp4=org.solvane.Solvane.desktop;vlc.desktop;mpv.desktop;\n"},
        {"claimed again",
         "[Default Applications]\nvideo/mp4=org.solvane.Solvane.desktop;vlc.desktop;\n",
         {"video/mp4"},
         "[Default Applications]\nvideo/mp4=org.solvane.Solvane.desktop;vlc.desktop;\n"},
        {"a blank before =",
         "[Default Applications]\nvideo/mp4 =vlc.desktop;\n\n[Other]\n",
         {"video/mp4"},
         "[Default Applications]\nvideo/mp4 =vlc.desktop;\nvideo/mp4=org.solvane.Solvane.desktop;\n\n[Other]\n"},
        {"two sections",
         "[Default Applications]\n[Default Applications]\nvideo/mp4=x;\n",
         {"video/mp4"},
         "[Default Applications]\nvideo/mp4=org.solvane.Solvane.desktop;\n[Default Applications]\nvideo/mp4=x;\n"},
        {"CR LF",
         "# mine\r\n[Default Applications]\r\ntext/plain=gedit.desktop;\r\n",
         {"video/mp4"},
         "# mine\n[Default Applications]\ntext/plain=gedit.desktop;\nvideo/mp4=org.solvane.Solvane.desktop;\n"},
        {"blank lines before the next section",
         "[Default Applications]\na/b=x;\n\n\n[Added Associations]\nc/d=y;\n",
         {"video/mp4"},
         "[Default Applications]\na/b=x;\nvideo/mp4=org.solvane.Solvane.desktop;\n\n\n[Added Associations]\nc/d=y;\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(edit_mimeapps(c.text, id, c.types), c.expected) << c.name;
}

TEST(ConfigHome, FollowsTheVariablesOfItsSide) {
    const struct {
        bool sandbox;
        const char* xdg;
        const char* host;
        const char* home;
        std::optional<std::string> expected;
    } cases[] = {
        {false, "/x", "/h", "/home/u", "/x"},   {false, nullptr, "/h", "/home/u", "/home/u/.config"},
        {true, "/x", "/h", "/home/u", "/h"},    {true, "/x", nullptr, "/home/u", "/home/u/.config"},
        {false, "", nullptr, "", std::nullopt},
    };
    // Going by the expected results, a null entry leaves a variable without a value; the last case
    // sets XDG_CONFIG_HOME and HOME to empty text, which counts as unset, so there is no config
    // folder.
    for (const auto& c : cases) {
        const test::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        const test::ScopedEnv host("HOST_XDG_CONFIG_HOME", c.host);
        const test::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(config_home(c.sandbox), c.expected);
    }
}

TEST(WriteMimeapps, XdgMimeReadsTheDefaultAndALinkStays) {
    test::TempFolder config;
    // The real file lives in a subfolder, and mimeapps.list in the config folder is a symlink to
    // it; mode 0640 is set to see that it is kept.
    const std::string elsewhere = config.path() + "/dotfiles/mimeapps.list";
    fs::create_directories(fs::path(elsewhere).parent_path());
    const std::string before = "# kept\n[Default Applications]\ntext/plain=gedit.desktop;\n";
    std::ofstream(elsewhere) << before;
    ::chmod(elsewhere.c_str(), 0640);
    const std::string link = config.path() + "/mimeapps.list";
    fs::create_symlink(elsewhere, link);

    const auto written = write_mimeapps(config.path(), id, {"audio/x-mpegurl", "video/mp4"});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, 2u);
    // The link itself stays; only the file it points to is replaced.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_text(elsewhere),
              "# kept\n[Default Applications]\ntext/plain=gedit.desktop;\n"
              "audio/x-mpegurl=org.solvane.Solvane.desktop;\nvideo/mp4=org.solvane.Solvane.desktop;\n");
    struct stat info {};
    ASSERT_EQ(::stat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing but the file itself is left in either folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(config.path()), {}), 2);
    // The config folder holds the link and the dotfiles folder, hence 2; the dotfiles folder holds
    // only the file, so no temporary copy is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(elsewhere).parent_path()), {}), 1);

    // xdg-mime answers only a desktop id whose entry and program it finds.
    const test::PrivateDesktopDirs desktop;
    // A desktop entry is placed in private data folders; its Exec runs sh, a program that xdg-mime
    // can find.
    fs::create_directories(desktop.data_home() + "/applications");
    std::ofstream(desktop.data_home() + "/applications/" + std::string(id))
        << "[Desktop Entry]\nType=Application\nName=Solvane\nExec=sh %U\n";
    const test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    const auto queried = test::tool_output({"xdg-mime", "query", "default", "video/mp4"});
    // The test needs xdg-mime installed and fails without it.
    ASSERT_TRUE(queried) << "xdg-mime is needed";
    EXPECT_EQ(*queried, std::string(id) + "\n");
}

TEST(WriteMimeapps, ReadFailuresChangeNothing) {
    test::TempFolder config;
    const std::string target = config.path() + "/mimeapps.list";
    std::ofstream(target) << "[Default Applications]\n\xff\n";
    // The byte after the section header is not UTF-8, so the read is refused with EILSEQ and the
    // file keeps its bytes.
    EXPECT_EQ(write_mimeapps(config.path(), id, {"video/mp4"}).error(), EILSEQ);
    EXPECT_EQ(read_text(target), "[Default Applications]\n\xff\n");
    fs::remove(target);
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    // A FIFO at the target is refused with EINVAL and is not replaced by a regular file.
    EXPECT_EQ(write_mimeapps(config.path(), id, {"video/mp4"}).error(), EINVAL);
    EXPECT_FALSE(fs::is_regular_file(target));
}

TEST(SetInSandbox, OnlyAnExistingFileIsEdited) {
    test::TempFolder config;
    const std::string target = config.path() + "/mimeapps.list";
    // With no file, the sandbox path writes nothing and returns the message naming the target and
    // the types in the order given.
    EXPECT_EQ(set_in_sandbox(config.path(), id, {"video/mp4", "audio/flac"}).error(),
              "Flatpak can only change a mimeapps.list that already exists, and " + target +
                  " does not. Choose Solvane in your system's Default Applications settings, or run on your computer: "
                  "xdg-mime default org.solvane.Solvane.desktop video/mp4 audio/flac");
    EXPECT_FALSE(fs::exists(target));
    std::ofstream(target) << "";
    // An empty existing file is enough: it gains the section and the one type.
    EXPECT_EQ(set_in_sandbox(config.path(), id, {"video/mp4"}), 1u);
    EXPECT_EQ(read_text(target), "[Default Applications]\nvideo/mp4=org.solvane.Solvane.desktop;\n");
}

}  // namespace
}  // namespace slx::defaults
