/*
 * Tests relaunch and start_installed by starting a shell script that records its arguments and
 * some environment variables into a file, then comparing that record with the expected text. The
 * fixture sets the four AppImage variables and KEPT, so each case shows which variables a started
 * program loses. Each ScopedEnv member holds its variable for the lifetime of the fixture.
 */
#include "update/relaunch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"
#include "testing/update_release.hpp"
#include "update/update_check.hpp"

namespace slx::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    // A missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program that writes its arguments, one a line, and then the four
// variables an AppImage sets and one it does not, to `record` once it ran.
void write_recorder(const std::string& path, const std::string& record) {
    // The script writes to "record.part" and then renames it, so record_of never reads a
    // half-written record; "${v-unset}" prints "unset" only for a variable absent from the
    // environment.
    std::ofstream(path) << "#!/bin/sh\n"
                           "{ for a in \"$@\"; do echo \"arg $a\"; done\n"
                           "  for v in APPDIR ARGV0 OWD APPIMAGE KEPT; do eval \"echo $v=\\${$v-unset}\"; done\n"
                           "} > \""
                        << record << ".part\" && mv \"" << record << ".part\" \"" << record << "\"\n";
    ::chmod(path.c_str(), 0755);
}

// The record of a started program, waited for.
std::string record_of(const std::string& record) {
    // Polls up to 10000 times at 1 ms, about ten seconds, because relaunch does not wait for the
    // started program.
    for (int i = 0; i < 10000 && !fs::exists(record); ++i) std::this_thread::sleep_for(1ms);
    return read_text(record);
}

class Relaunch : public ::testing::Test {
protected:
    test::TempFolder folder_;
    // Members are initialised in declaration order, so folder_ exists before these paths are built
    // from it.
    std::string record_ = folder_.path() + "/record";
    std::string program_ = folder_.path() + "/solvane";
    test::ScopedEnv appdir_{"APPDIR", "/tmp/.mount_old"};
    test::ScopedEnv argv0_{"ARGV0", "old"};
    test::ScopedEnv owd_{"OWD", "/home/old"};
    test::ScopedEnv appimage_{"APPIMAGE", "/old.AppImage"};
    test::ScopedEnv kept_{"KEPT", "yes"};
};

TEST_F(Relaunch, EachActionStartsItsProgramWithItsArguments) {
    const std::vector<std::string> arguments = {"--no-audio", "a b.mkv"};
    // The old AppImage variables survive for the installer and the swap; only a restart drops
    // them.
    const std::string old_environment = "APPDIR=/tmp/.mount_old\nARGV0=old\nOWD=/home/old\nAPPIMAGE=/old.AppImage\n";
    const struct {
        const char* name;
        ApplyAction action;
        std::string expected;
    } cases[] = {
        {"restart",
         {ApplyAction::Restart{program_}},
         "arg --no-audio\narg a b.mkv\nAPPDIR=unset\nARGV0=unset\nOWD=unset\nAPPIMAGE=unset\nKEPT=yes\n"},
        {"installer",
         {ApplyAction::RunInstaller{program_}},
         "arg /SP-\narg /SILENT\narg /CLOSEAPPLICATIONS\narg /RESTARTAPPLICATIONS\n" + old_environment + "KEPT=yes\n"},
        {"swap",
         {ApplyAction::SwapExe{program_ + ".new", program_}},
         "arg --no-audio\narg a b.mkv\n" + old_environment + "KEPT=yes\n"},
    };
    for (const auto& c : cases) {
        // For a swap the recorder goes to ".new" and the current program holds the text "old",
        // which the swap should move to ".old".
        const bool swap = std::holds_alternative<ApplyAction::SwapExe>(c.action.kind);
        write_recorder(swap ? program_ + ".new" : program_, record_);
        if (swap) std::ofstream(program_) << "old";
        const auto started = relaunch(c.action, arguments);
        ASSERT_TRUE(started) << c.name << ": " << started.error().fmt();
        EXPECT_EQ(record_of(record_), c.expected) << c.name;
        // The record is removed so the next case waits for its own program's record and not the
        // last one.
        fs::remove(record_);
    }
    // The swap kept the old program beside the new one until the next start.
    EXPECT_EQ(read_text(program_ + ".old"), "old");
    EXPECT_FALSE(fs::exists(program_ + ".new"));
    // A fresh ".new" is put in place so that constructing a portable UpdateCheck shows both
    // leftovers deleted while the program itself stays.
    std::ofstream(program_ + ".new") << "never swapped";
    test::UpdateRelease release;
    const UpdateCheck check(release.context(InstallKind{InstallKind::Kind::Portable, program_}));
    EXPECT_FALSE(fs::exists(program_ + ".old"));
    EXPECT_FALSE(fs::exists(program_ + ".new"));
    EXPECT_TRUE(fs::exists(program_));
}

TEST_F(Relaunch, ASwapWhoseProgramCannotStartPutsTheOldOneBack) {
    std::ofstream(program_) << "old";
    std::ofstream(program_ + ".new") << "not a program";
    ::chmod((program_ + ".new").c_str(), 0600);
    const auto started = relaunch({ApplyAction::SwapExe{program_ + ".new", program_}}, {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), UpdateError::io("cannot start the new version: Permission denied"));
    EXPECT_EQ(read_text(program_), "old");
    // Both names are gone: the unstartable program was unlinked and the backup renamed back over
    // the current name.
    EXPECT_FALSE(fs::exists(program_ + ".old"));
    EXPECT_FALSE(fs::exists(program_ + ".new"));
}

TEST_F(Relaunch, FailuresSayWhatCouldNotStart) {
    const std::string missing = folder_.path() + "/missing";
    EXPECT_EQ(relaunch({ApplyAction::Restart{missing}}, {}).error(),
              UpdateError::io("cannot start " + missing + ": No such file or directory"));
    EXPECT_EQ(relaunch({ApplyAction::RunInstaller{missing}}, {}).error(),
              UpdateError::io("cannot start the installer: No such file or directory"));
    // A swap whose new program is missing changes nothing.
    std::ofstream(program_) << "old";
    // The error is the bare errno text from moving the missing program in; no start was tried, so
    // there is no "cannot start" prefix.
    EXPECT_EQ(relaunch({ApplyAction::SwapExe{missing, program_}}, {}).error(),
              UpdateError::io("No such file or directory"));
    EXPECT_EQ(read_text(program_), "old");
    // The rename back restored the program, so no ".old" remains.
    EXPECT_FALSE(fs::exists(program_ + ".old"));

    test::UpdateRelease release;
    const UpdateCheck check(release.context(InstallKind{InstallKind::Kind::AppImage, program_}));
    // A freshly built UpdateCheck has no installed action, so start_installed fails before
    // relaunching anything.
    EXPECT_EQ(start_installed(check).error(), UpdateError::io("there is no installed update to start"));
}

}  // namespace
}  // namespace slx::update
