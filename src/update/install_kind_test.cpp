/*
 * Table-driven tests of install detection, the install-kind names, permission_error and the fixed
 * texts of UpdateError. Detection runs against a fixed set of existing paths, so the checks never
 * touch the real disk. Each table row carries its own label, which is printed when it fails.
 */
#include "update/install_kind.hpp"

#include <gtest/gtest.h>

#include <set>

namespace slx {
namespace {

using Kind = InstallKind::Kind;

TEST(InstallKind, DetectsFromTheProbe) {
    // Only these two paths exist as far as detect can tell.
    const std::set<std::string> existing{"/home/u/Solvane.AppImage", "C:/Apps/Solvane/unins000.exe"};
    const auto exists = [&](const std::string& path) { return existing.contains(path); };
    const std::string appimage = "/home/u/Solvane.AppImage";
    // Probe fields in order: program path, APPIMAGE, APPDIR, in-Flatpak flag, and an optional
    // platform that defaults to Linux.
    const struct {
        const char* what;
        InstallProbe probe;
        InstallKind expected;
    } cases[] = {
        {"inside its AppDir",
         {"/tmp/.mount_x/usr/bin/solvane", appimage, "/tmp/.mount_x", false},
         {Kind::AppImage, appimage}},
        {"APPIMAGE without APPDIR", {"/tmp/.mount_x/usr/bin/solvane", appimage, {}, false}, {Kind::Other, {}}},
        {"outside the AppDir", {"/opt/term/solvane", appimage, "/tmp/.mount_x", false}, {Kind::Other, {}}},
        {"AppDir a prefix of another folder",
         {"/tmp/.mount_xy/usr/bin/solvane", appimage, "/tmp/.mount_x", false},
         {Kind::Other, {}}},
        {"APPIMAGE missing, under /usr/bin",
         {"/usr/bin/solvane", "/nowhere.AppImage", "/usr", false},
         {Kind::SystemPackage, {}}},
        {"in Flatpak with APPIMAGE",
         {"/tmp/.mount_x/usr/bin/solvane", appimage, "/tmp/.mount_x", true},
         {Kind::Flatpak, {}}},
        {"/usr/bin", {"/usr/bin/solvane", {}, {}, false}, {Kind::SystemPackage, {}}},
        {"/usr/binx", {"/usr/binx/solvane", {}, {}, false}, {Kind::Other, {}}},
        {"/usr/local/bin", {"/usr/local/bin/solvane", {}, {}, false}, {Kind::Other, {}}},
        {"no program path", {{}, {}, {}, false}, {Kind::Other, {}}},
        {"Windows with uninstaller",
         {"C:/Apps/Solvane/solvane.exe", {}, {}, false, Platform::Windows},
         {Kind::WindowsInstaller, {}}},
        {"Windows without uninstaller",
         {"C:/Portable/solvane.exe", {}, {}, false, Platform::Windows},
         {Kind::Portable, "C:/Portable/solvane.exe"}},
        {"macOS", {"/Applications/Solvane.app/x", {}, {}, false, Platform::MacOs}, {Kind::MacApp, {}}},
        {"other platform", {"/usr/bin/solvane", {}, {}, false, Platform::Other}, {Kind::Other, {}}},
    };
    // Covers each branch of detect. "/tmp/.mount_xy" is not under "/tmp/.mount_x". An APPIMAGE
    // that does not exist falls through to the /usr/bin check. The Flatpak flag outranks a valid
    // AppImage. C:/Apps/Solvane gets the installer kind only because its unins000.exe is in the
    // set.
    for (const auto& c : cases) {
        EXPECT_EQ(InstallKind::detect(c.probe, exists), c.expected) << c.what;
    }
}

TEST(InstallKind, Names) {
    const std::pair<Kind, std::string_view> names[] = {
        {Kind::AppImage, "AppImage"},
        {Kind::Flatpak, "Flatpak"},
        {Kind::SystemPackage, "system package"},
        {Kind::WindowsInstaller, "Windows installer"},
        {Kind::Portable, "portable"},
        {Kind::MacApp, "macOS app"},
        {Kind::Other, "other"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ((InstallKind{kind, {}}.name()), name);
}

// Only an Io error containing lower-case "denied" is rewritten, and a path without a slash is used
// as the folder itself.
TEST(UpdateError, PermissionErrorNamesTheFolder) {
    EXPECT_EQ(update::permission_error("/opt/app/solvane", UpdateError::io("Permission denied")),
              UpdateError::no_permission("/opt/app"));
    EXPECT_EQ(update::permission_error("solvane", UpdateError::io("access denied")),
              UpdateError::no_permission("solvane"));
    EXPECT_EQ(update::permission_error("/opt/app/solvane", UpdateError::io("Denied")), UpdateError::io("Denied"));
    EXPECT_EQ(update::permission_error("/opt/app/solvane", UpdateError::invalid("denied")),
              UpdateError::invalid("denied"));
}

// Pins the exact user-facing text that each constructor formats.
TEST(UpdateError, Texts) {
    const std::pair<UpdateError, std::string_view> texts[] = {
        {UpdateError::cancelled(), "cancelled"},
        {UpdateError::invalid("x"), "the update information is not valid (x); try again later"},
        {UpdateError::newer_format(2),
         "the update information is in a newer format (2); download Solvane again from its site"},
        {UpdateError::untrusted_key(),
         "the update is signed by a key this version does not trust; download Solvane again from its site to be safe"},
        {UpdateError::damaged("d"), "the download is damaged (d); nothing was changed"},
        {UpdateError::verify_failed(VerifyError::of(VerifyError::Kind::Mismatch)),
         "the signature does not match the file; nothing was changed"},
        {UpdateError::verify_failed(VerifyError::no_creation_time()),
         "the signature is unreadable: it has no creation time; nothing was changed"},
        {UpdateError::no_permission("/opt"),
         "Solvane cannot replace itself in /opt (no permission); run the installer again, or move the app somewhere "
         "you can write"},
        {UpdateError::package_managed(),
         "this installation is updated through its package manager (your software centre or apt, dnf or flatpak)"},
    };
    for (const auto& [error, text] : texts) EXPECT_EQ(error.fmt(), text);
}

}  // namespace
}  // namespace slx
