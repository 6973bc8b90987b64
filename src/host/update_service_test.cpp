/*
 * Tests UpdateService against a small executable file standing in for an AppImage, kept in a
 * temporary folder with private desktop folders, FLATPAK_ID cleared and a clock that moves only
 * when told. Each test builds its service through the fixture's factory, choosing the install kind
 * and path. The tests check menu-entry status and its caching, default-player registration and the
 * menu entry it needs first, refusals and notes for each install kind, the Flatpak managed note
 * and restart. A last test checks the file-kind table that turns a selection into ids. Commands
 * the service would run go to a runner that does nothing.
 */
#include "host/update_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "host/integration.hpp"
#include "testing/manual_clock.hpp"
#include "testing/private_desktop_dirs.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"
#include "testing/tool_output.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// Takes every command and its arguments and does nothing, so neither the service nor
// menu_entry::add starts another program during these tests.
class NoRunner final : public CommandRunner {
public:
    void run(const std::string&, const std::vector<std::string>&) override {}
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, because the
// iterator range is then empty.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An AppImage copy whose menu entry lives in private desktop folders.
class AppImageCopy : public testing::Test {
protected:
    // Members are built before this body runs, so the temporary folder and the AppImage path exist
    // here; the file must be executable because gio answers the menu entry only when its Exec
    // program is there.
    AppImageCopy() {
        std::ofstream(appimage) << "#!/bin/sh\n";
        ::chmod(appimage.c_str(), 0755);
    }

    // With no manifest_url set, services from this factory have no update checks; every service
    // shares the fixture's clock, so advancing it moves all of them.
    std::unique_ptr<UpdateService> service(InstallKind::Kind kind = InstallKind::Kind::AppImage,
                                           const std::string& path = {}) {
        UpdateContext context;
        context.install = {kind, path.empty() ? appimage : path};
        return std::make_unique<UpdateService>(std::move(context),
                                               UpdateService::Options{clock, std::make_shared<NoRunner>()});
    }
    std::string desktop_entry() const { return menu_entry::desktop_path(data()); }
    const std::string& data() const { return desktop.data_home(); }
    const std::string& config() const { return desktop.config_home(); }

    test::TempFolder folder;
    const test::PrivateDesktopDirs desktop;
    const test::ScopedEnv no_sandbox{"FLATPAK_ID", nullptr};
    // The space in the file name matters to the default-player test: xdg-mime cuts the Exec line
    // there while gio reads the quoted path whole.
    const std::string appimage = folder.path() + "/Solvane 1.AppImage";
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
};

TEST_F(AppImageCopy, UpdateChecksNeedAManifestLocation) {
    EXPECT_FALSE(service()->checks_available());
    UpdateContext context;
    context.manifest_url = "https://updates.test/solvane/latest/solvane-latest.json";
    EXPECT_TRUE(UpdateService(std::move(context), UpdateService::Options{clock, std::make_shared<NoRunner>()})
                    .checks_available());
}

// Menu status is cached for a second of clock time: an entry written behind the service's back
// shows only after the clock moves one second, while set_menu_entry refreshes the status at once.
TEST_F(AppImageCopy, MenuStatusIsReadAtMostOnceASecondAndAfterEveryChange) {
    auto copy = service();
    EXPECT_EQ(copy->menu_status(), MenuStatus::Absent);
    NoRunner runner;
    ASSERT_TRUE(menu_entry::add(data(), appimage, runner));
    EXPECT_EQ(copy->menu_status(), MenuStatus::Absent) << "read again within the second";
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(copy->menu_status(), MenuStatus::Present);

    ASSERT_TRUE(copy->set_menu_entry(false));
    EXPECT_EQ(copy->menu_status(), MenuStatus::Absent);
    EXPECT_FALSE(fs::exists(desktop_entry()));
    ASSERT_TRUE(copy->set_menu_entry(true));
    EXPECT_EQ(copy->menu_status(), MenuStatus::Present);

    // Another program's entry under our name is never ours to change.
    std::ofstream(desktop_entry()) << "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n";
    // The foreign entry was also written outside the service, so the clock must move before the
    // cached Present is read again.
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(copy->menu_status(), MenuStatus::NotAvailable);
}

// The entry is made for another path first; building the service for the fixture's path leaves the
// entry Current for the new path, so the service's status reads Present at once.
TEST_F(AppImageCopy, AMovedAppImageTakesItsEntryAlong) {
    NoRunner runner;
    ASSERT_TRUE(menu_entry::add(data(), folder.path() + "/old place.AppImage", runner));
    auto copy = service();
    EXPECT_TRUE(std::holds_alternative<MenuEntryStatus::Current>(menu_entry::status(data(), appimage).state));
    EXPECT_EQ(copy->menu_status(), MenuStatus::Present);
}

// Before any change the note says the menu entry comes first. The request ["playlist", "mp4",
// "nothing", "mp4"] yields 2: the unknown id adds nothing and the repeated mp4 counts once. The
// file then lists the mp4 types before the playlist types, the table's order and not the
// request's.
TEST_F(AppImageCopy, DefaultPlayerAddsTheMenuEntryFirstAndRegistersInTableOrder) {
    auto copy = service();
    EXPECT_EQ(copy->defaults_status(),
              (DefaultsNote{"Solvane is added to the app menu first, so the system can find it.", true}));
    const auto registered = copy->set_default_player({"playlist", "mp4", "nothing", "mp4"});
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_EQ(*registered, 2u);
    EXPECT_EQ(copy->menu_status(), MenuStatus::Present);
    EXPECT_EQ(copy->defaults_status(), DefaultsNote{});
    EXPECT_EQ(read_text(config() + "/mimeapps.list"),
              "[Default Applications]\n"
              "video/mp4=org.solvane.Solvane.desktop;\nvideo/x-m4v=org.solvane.Solvane.desktop;\n"
              "audio/x-mpegurl=org.solvane.Solvane.desktop;\n"
              "application/vnd.apple.mpegurl=org.solvane.Solvane.desktop;\n"
              "audio/x-scpls=org.solvane.Solvane.desktop;\n");
    // GLib reads the quoted Exec path with its space whole and answers the
    // entry only when that program is there.
    const auto glib = test::tool_output({"gio", "mime", "video/mp4"});
    ASSERT_TRUE(glib) << "gio is needed";
    // gio prints the default on its first line, ending with the desktop id.
    const std::string default_line = glib->substr(0, glib->find('\n'));
    EXPECT_TRUE(default_line.ends_with(": org.solvane.Solvane.desktop")) << *glib;
    // xdg-mime cuts the Exec line at the path's space and finds no program
    // there; it answers our entry only from its search of the private
    // folders' entries, which hold no other player.
    const auto queried = test::tool_output({"xdg-mime", "query", "default", "video/mp4"});
    ASSERT_TRUE(queried) << "xdg-mime is needed";
    EXPECT_EQ(*queried, "org.solvane.Solvane.desktop\n");
}

// A null menu_error means set_menu_entry is not tried for that kind. An unknown id alone and an
// empty list give the same error. The checks after the loop show that no refusal leaves a
// mimeapps.list or a menu entry behind.
TEST_F(AppImageCopy, IntegrationRefusalsByInstallKind) {
    using Kind = InstallKind::Kind;
    const struct {
        Kind kind;
        std::vector<std::string> ids;
        const char* default_error;
        const char* menu_error;
    } cases[] = {
        {Kind::AppImage, {"bogus"}, "no kind of file was chosen", nullptr},
        {Kind::WindowsInstaller, {"mp4"}, "this is not Windows", "this installation has no menu entry to change"},
        {Kind::Portable, {"mp4"}, "this is not Windows", "this is not Windows"},
        {Kind::MacApp, {"mp4"}, "this is not macOS", "this installation has no menu entry to change"},
        {Kind::SystemPackage, {}, "no kind of file was chosen", "this installation has no menu entry to change"},
    };
    for (const auto& c : cases) {
        auto copy = service(c.kind);
        EXPECT_EQ(copy->set_default_player(c.ids).error(), c.default_error) << static_cast<int>(c.kind);
        if (c.menu_error) {
            EXPECT_EQ(copy->set_menu_entry(true).error(), c.menu_error) << static_cast<int>(c.kind);
        }
    }
    EXPECT_FALSE(fs::exists(config() + "/mimeapps.list"));
    EXPECT_FALSE(fs::exists(desktop_entry()));
}

// Flatpak, SystemPackage and Other give an empty note; only the Windows kinds give a note whose
// flag is false.
TEST_F(AppImageCopy, DefaultsNoteByInstallKind) {
    using Kind = InstallKind::Kind;
    const std::string windows =
        "Windows does not let a program take over the defaults by itself. Solvane registers itself and opens "
        "Windows’ Default apps page; choose Solvane there for the kinds of files you want.";
    const struct {
        Kind kind;
        DefaultsNote note;
    } cases[] = {
        {Kind::WindowsInstaller, {windows, false}},
        {Kind::Portable, {windows, false}},
        {Kind::MacApp, {"macOS may ask you to confirm the change.", true}},
        {Kind::Flatpak, {}},
        {Kind::SystemPackage, {}},
        {Kind::Other, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(service(c.kind)->defaults_status(), c.note) << static_cast<int>(c.kind);
}

// The Managed status shows only between show_managed(true) and show_managed(false); an AppImage
// service has no managed note at all.
TEST_F(AppImageCopy, FlatpakShowsItsNoteWhileAskedWhateverTheStatus) {
    auto copy = service(InstallKind::Kind::Flatpak);
    EXPECT_EQ(copy->status(), ServiceStatus{ServiceStatus::Idle{}});
    copy->show_managed(true);
    EXPECT_EQ(copy->status(), (ServiceStatus{ServiceStatus::Managed{
                                  "Solvane from Flatpak is updated through Flatpak or your software store."}}));
    copy->show_managed(false);
    EXPECT_EQ(copy->status(), ServiceStatus{ServiceStatus::Idle{}});
    EXPECT_FALSE(service()->managed_note());
}

// A restart request with no installed update fails and leaves no request recorded.
TEST_F(AppImageCopy, RestartNeedsAnInstalledUpdate) {
    auto copy = service();
    EXPECT_EQ(copy->request_restart().error(), "there is no installed update to start");
    EXPECT_FALSE(copy->restart_requested());
}

// The selection has eleven bytes against a ten-row table; the ids come out in table order, and an
// empty selection gives none.
TEST(FileKinds, CheckedIdsFollowTheTable) {
    const std::vector<uint8_t> selection = {1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1};
    EXPECT_EQ(integration::checked_kind_ids(selection), (std::vector<std::string>{"mp4", "playlist"}));
    EXPECT_TRUE(integration::checked_kind_ids({}).empty());
    ASSERT_EQ(integration::file_kinds().size(), 10u);
    EXPECT_EQ(integration::file_kinds()[6].label, "Ogg Vorbis and Opus audio");
}

}  // namespace
}  // namespace slx
