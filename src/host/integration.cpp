/*
 * Holds the fixed table of file kinds the player can claim, and the steps that act on it.
 * Selections from the settings become kind ids, ids become table rows, and rows become the MIME
 * types written as defaults. Menu status and the note shown beside the defaults setting depend on
 * the install kind and, for an AppImage, on its desktop entry. register_default_player ties these
 * together: it picks the rows and refuses Windows and macOS installs. It then adds a missing
 * AppImage menu entry and writes the MIME types, either through the sandbox route or with
 * write_mimeapps into the configuration folder.
 */
#include "host/integration.hpp"

#include <algorithm>
#include <array>

#include "update/app_id.hpp"
#include "update/defaults.hpp"

namespace slx::integration {
namespace {

using namespace std::string_view_literals;

// Each kind's extensions and MIME types live in named arrays so the table rows below can hold
// spans into them. These are constexpr arrays at namespace scope, so the spans stay valid for the
// whole run.
constexpr std::array mp4_extensions = {"mp4"sv, "m4v"sv};
constexpr std::array mp4_types = {"video/mp4"sv, "video/x-m4v"sv};
constexpr std::array mkv_extensions = {"mkv"sv};
constexpr std::array mkv_types = {"video/x-matroska"sv};
constexpr std::array webm_extensions = {"webm"sv};
constexpr std::array webm_types = {"video/webm"sv};
constexpr std::array mka_extensions = {"mka"sv};
constexpr std::array mka_types = {"audio/x-matroska"sv};
constexpr std::array mp3_extensions = {"mp3"sv};
constexpr std::array mp3_types = {"audio/mpeg"sv};
constexpr std::array flac_extensions = {"flac"sv};
constexpr std::array flac_types = {"audio/flac"sv, "audio/x-flac"sv};
constexpr std::array ogg_extensions = {"ogg"sv, "oga"sv, "opus"sv};
constexpr std::array ogg_types = {"audio/ogg"sv, "audio/x-vorbis+ogg"sv, "audio/x-opus+ogg"sv};
constexpr std::array wav_extensions = {"wav"sv};
constexpr std::array wav_types = {"audio/vnd.wave"sv, "audio/x-wav"sv, "audio/wav"sv};
constexpr std::array aac_extensions = {"m4a"sv, "m4b"sv, "aac"sv};
constexpr std::array aac_types = {"audio/aac"sv, "audio/mp4"sv, "audio/x-m4b"sv};
constexpr std::array playlist_extensions = {"m3u"sv, "m3u8"sv, "pls"sv};
constexpr std::array playlist_types = {"audio/x-mpegurl"sv, "application/vnd.apple.mpegurl"sv, "audio/x-scpls"sv};

// Row order is part of the contract: checked_kind_ids reads selection byte i as row i, and
// chosen_kinds returns rows in this order. The last field is true only for the three video kinds.
constexpr std::array<FileKind, 10> kinds = {{
    {"mp4", "MP4 and M4V video", mp4_extensions, mp4_types, true},
    {"mkv", "Matroska video (MKV)", mkv_extensions, mkv_types, true},
    {"webm", "WebM video", webm_extensions, webm_types, true},
    {"mka", "Matroska audio (MKA)", mka_extensions, mka_types, false},
    {"mp3", "MP3 audio", mp3_extensions, mp3_types, false},
    {"flac", "FLAC audio", flac_extensions, flac_types, false},
    {"ogg", "Ogg Vorbis and Opus audio", ogg_extensions, ogg_types, false},
    {"wav", "WAV audio", wav_extensions, wav_types, false},
    {"aac", "AAC and M4A audio", aac_extensions, aac_types, false},
    {"playlist", "Playlists (M3U, M3U8, PLS)", playlist_extensions, playlist_types, false},
}};

// Notes shown beside the defaults setting; defaults_note picks at most one per install kind.
constexpr std::string_view first_added_note = "Solvane is added to the app menu first, so the system can find it.";
constexpr std::string_view windows_note =
    "Windows does not let a program take over the defaults by itself. Solvane registers itself and opens "
    "Windows’ Default apps page; choose Solvane there for the kinds of files you want.";
constexpr std::string_view mac_note = "macOS may ask you to confirm the change.";

// Both Windows install kinds, installer and portable, take the same path in defaults_note and
// register_default_player.
bool is_windows(const InstallKind& install) {
    return install.kind == InstallKind::Kind::WindowsInstaller || install.kind == InstallKind::Kind::Portable;
}

}  // namespace

std::span<const FileKind> file_kinds() { return kinds; }

// Walks the table, not ids, so the result follows table order and a repeated id still yields its
// row once. For example, ids {"flac", "mp4", "flac", "xyz"} give the mp4 row, then the flac row.
std::vector<FileKind> chosen_kinds(const std::vector<std::string>& ids) {
    std::vector<FileKind> chosen;
    for (const auto& kind : kinds) {
        if (std::ranges::find(ids, kind.id) != ids.end()) chosen.push_back(kind);
    }
    return chosen;
}

// Stops at the shorter of the table and the selection, so a short selection leaves later rows
// unchecked and extra bytes are ignored. Only a byte equal to 1 counts: {1, 0, 1} gives {"mp4",
// "webm"}, while 2 or 255 count as unchecked.
std::vector<std::string> checked_kind_ids(std::span<const uint8_t> selection) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < kinds.size() && i < selection.size(); ++i) {
        if (selection[i] == 1) ids.emplace_back(kinds[i].id);
    }
    return ids;
}

// Only an AppImage has a desktop entry to read, so any other place reads as NotAvailable. An entry
// that menu_entry reports as Foreign also maps to NotAvailable rather than Present or Absent.
MenuStatus read_menu_status(const MenuPlace& place) {
    const auto* appimage = std::get_if<MenuPlace::AppImage>(&place.place);
    if (appimage == nullptr) return MenuStatus::NotAvailable;
    const auto entry = menu_entry::status(appimage->data_home, appimage->appimage);
    if (std::holds_alternative<MenuEntryStatus::Absent>(entry.state)) return MenuStatus::Absent;
    if (std::holds_alternative<MenuEntryStatus::Foreign>(entry.state)) return MenuStatus::NotAvailable;
    return MenuStatus::Present;
}

// An AppImage whose menu entry is already present gets no note; otherwise it is told the entry is
// added first. Flatpak, system packages and other installs get an empty note.
DefaultsNote defaults_note(const InstallKind& install, MenuStatus menu) {
    switch (install.kind) {
        case InstallKind::Kind::AppImage:
            if (menu == MenuStatus::Present) return {};
            return {std::string(first_added_note), true};
        case InstallKind::Kind::WindowsInstaller:
        case InstallKind::Kind::Portable: return {std::string(windows_note), false};
        case InstallKind::Kind::MacApp: return {std::string(mac_note), true};
        case InstallKind::Kind::Flatpak:
        case InstallKind::Kind::SystemPackage:
        case InstallKind::Kind::Other: return {};
    }
    // Reached only if install.kind holds a value outside the listed enumerators.
    return {};
}

// A place without a menu (None), and any place other than an AppImage, return an error before any
// file is touched. Only an AppImage adds or removes its entry, and removal needs only the data
// home.
std::expected<void, std::string> change_menu_entry(const MenuPlace& place, bool add, CommandRunner& runner) {
    if (std::holds_alternative<MenuPlace::None>(place.place)) {
        return std::unexpected("this installation has no menu entry to change");
    }
    const auto* appimage = std::get_if<MenuPlace::AppImage>(&place.place);
    if (appimage == nullptr) return std::unexpected("this is not Windows");
    if (add) return menu_entry::add(appimage->data_home, appimage->appimage, runner);
    return menu_entry::remove(appimage->data_home, runner);
}

std::expected<size_t, std::string> register_default_player(const InstallKind& install, const MenuPlace& place,
                                                           const std::vector<std::string>& kind_ids,
                                                           CommandRunner& runner) {
    // An empty choice fails first, and so does a list of only unknown ids. Windows and macOS
    // installs are refused next. All of these checks run before anything is written.
    const auto chosen = chosen_kinds(kind_ids);
    if (chosen.empty()) return std::unexpected("no kind of file was chosen");
    if (is_windows(install)) return std::unexpected("this is not Windows");
    if (install.kind == InstallKind::Kind::MacApp) return std::unexpected("this is not macOS");
    // The defaults name the desktop id, so for an AppImage the menu entry is added first when it
    // reads as Absent or NotAvailable. A failure there stops the registration with that error.
    if (std::holds_alternative<MenuPlace::AppImage>(place.place) && read_menu_status(place) != MenuStatus::Present) {
        if (auto added = change_menu_entry(place, true, runner); !added) return std::unexpected(added.error());
    }
    std::vector<std::string> mime_types;
    // The chosen rows' MIME types are joined in table order. Choosing "mp4" and "flac" gives
    // video/mp4, video/x-m4v, audio/flac and audio/x-flac.
    for (const auto& kind : chosen) mime_types.insert(mime_types.end(), kind.mime_types.begin(), kind.mime_types.end());
    // Whether the process runs under Flatpak decides both which configuration folder is used and
    // how the defaults are set.
    const bool in_sandbox = InstallProbe::from_env().in_flatpak;
    const auto config = defaults::config_home(in_sandbox);
    if (!config) return std::unexpected("cannot find the configuration folder");
    const std::string desktop_id = std::string(update::app_id) + ".desktop";
    if (in_sandbox) {
        auto set = defaults::set_in_sandbox(*config, desktop_id, mime_types);
        if (!set) return std::unexpected(set.error());
    } else if (auto written = defaults::write_mimeapps(*config, desktop_id, mime_types); !written) {
        // The write reports an errno value, which is turned into readable text here.
        return std::unexpected(UpdateError::from_errno(written.error()).fmt());
    }
    // The count is of file kinds, not of MIME types: the mp4 and flac example answers 2.
    return chosen.size();
}

}  // namespace slx::integration
