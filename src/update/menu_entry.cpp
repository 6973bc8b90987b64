/*
 * Builds, inspects and removes the user's desktop menu entry for an AppImage: a desktop file from
 * a fixed template plus a PNG icon for each size in icon_sizes, under an XDG data home. The file
 * carries a marker line and a line recording the AppImage path. status reads these back to tell an
 * absent, current, stale or foreign entry, and add and remove check the marker first, so a file
 * without it is left untouched. Changes end with refresh_caches calling two tools through a
 * CommandRunner.
 */
#include "update/menu_entry.hpp"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/spawn.hpp"
#include "core/utf8.hpp"
#include "update/app_id.hpp"
#include "update/menu_icons.hpp"
#include "update/text_file.hpp"

namespace slx {

// The child is waited for only when spawn::start returns one; a failed start is ignored.
void SpawnRunner::run(const std::string& program, const std::vector<std::string>& args) {
    if (auto child = spawn::start(program, args, false)) spawn::wait(child->pid);
}

namespace menu_entry {
namespace {

constexpr std::string_view integrated_marker = "X-Solvane-Integrated=true";
constexpr std::string_view appimage_key = "X-Solvane-AppImage=";
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

constexpr std::string_view template_lines[] = {
    "[Desktop Entry]",
    "Type=Application",
    "Version=1.0",
    "Name=Solvane",
    "GenericName=Media Player",
    "Comment=Play video and music with a library, a queue and a visualizer",
    "Exec=solvane %U",
    "TryExec=solvane",
    "Icon=",
    "Terminal=false",
    "StartupNotify=true",
    "StartupWMClass=",
    "Categories=AudioVideo;Audio;Video;Player;",
    "Keywords=video;audio;music;movie;player;media;mp4;mkv;webm;flac;mp3;opus;playlist;visualizer;",
    "MimeType=video/mp4;video/x-m4v;video/x-matroska;video/webm;audio/x-matroska;audio/mpeg;audio/flac;audio/"
    "x-flac;audio/ogg;audio/x-vorbis+ogg;audio/x-opus+ogg;audio/vnd.wave;audio/x-wav;audio/wav;audio/aac;audio/"
    "mp4;audio/x-m4b;audio/x-mpegurl;application/vnd.apple.mpegurl;audio/x-scpls;application/x-subrip;text/vtt;",
};

// C0 controls, DEL and C1 controls, tested as decoded code points.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// `text` read as UTF-8 (faults replaced) with its control characters as spaces.
std::string clean_path(std::string_view path) {
    // Each character is copied as its own byte run unless it is a control, which becomes one space
    // whatever its encoded width.
    const std::string text = utf8::decode_lossy(path);
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        const size_t begin = pos;
        const char32_t c = utf8::next(text, pos);
        out += is_control(c) ? std::string_view(" ") : std::string_view(text).substr(begin, pos - begin);
    }
    return out;
}

std::string replaced(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (const char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

// What the marker records for `appimage`.
std::string marker_value(std::string_view appimage) {
    // Mirrors the escaping desktop_file_text applies to the AppImage line; status compares against
    // this as plain text, so the two must stay in step.
    return replaced(replaced(utf8::decode_lossy(appimage), '\\', "\\\\"), '\n', " ");
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool has_integrated_marker(std::string_view text) {
    for (const auto line : lines_of(text)) {
        if (utf8::trim(line) == integrated_marker) return true;
    }
    return false;
}

std::expected<void, std::string> system_error(int error) { return std::unexpected(std::string(::strerror(error))); }

std::expected<void, int> write_creating_folder(const std::string& path, std::string_view bytes) {
    std::error_code error;
    // Creating the parent folders first lets add work on a fresh data home.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error) return std::unexpected(error.value());
    return write_via_temp(path, bytes);
}

}  // namespace

std::optional<std::string> data_home() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, and an empty HOME gives no data home at all.
    if (data != nullptr && data[0] == '/') return std::string(data);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share";
    return std::nullopt;
}

std::string desktop_path(const std::string& data_home) {
    return data_home + "/applications/" + std::string(update::app_id) + ".desktop";
}

std::string icon_path(const std::string& data_home, int size) {
    const std::string n = std::to_string(size);
    return data_home + "/icons/hicolor/" + n + "x" + n + "/apps/" + std::string(update::app_id) + ".png";
}

// Quoting escapes only the four characters special inside double quotes. The backslash doubling
// below then applies to those escapes too, so a\b becomes "a\\b" after quoting and "a\\\\b" in the
// file. A path with no reserved character stays unquoted.
std::string quote_exec_arg(std::string_view text) {
    if (text.empty()) return {};
    std::string quoted(text);
    if (text.find_first_of(reserved) != std::string_view::npos) {
        quoted = "\"";
        for (const char c : text) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // A field code is "%" and a letter: a "%" of the path is doubled so a
    // launcher keeps it. The value's general escape doubles backslashes.
    return replaced(replaced(quoted, '%', "%%"), '\\', "\\\\");
}

std::string desktop_file_text(std::string_view appimage) {
    const std::string path = clean_path(appimage);
    std::string text;
    for (const std::string_view line : template_lines) {
        if (line.starts_with("Exec=")) {
            // %U is appended after quoting, so the launcher's own field code is not doubled.
            text += "Exec=" + quote_exec_arg(path) + " %U";
        } else if (line.starts_with("TryExec=")) {
            text += "TryExec=" + replaced(path, '\\', "\\\\");
        } else if (line == "Icon=" || line == "StartupWMClass=") {
            text += std::string(line) + std::string(update::app_id);
        } else {
            text += line;
        }
        text += '\n';
    }
    text += std::string(integrated_marker) + "\n";
    // status reads back the text after this key and undoes the doubled backslashes.
    text += std::string(appimage_key) + replaced(replaced(path, '\\', "\\\\"), '\n', " ") + "\n";
    return text;
}

std::expected<void, int> write_via_temp(const std::string& path, std::string_view bytes) {
    return atomic_file::replace(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                {.mode = 0666, .sync = true});
}

MenuEntryStatus status(const std::string& data_home, std::string_view appimage) {
    const auto text = update::read_text_file(desktop_path(data_home));
    // A missing file, a FIFO, a folder and text that is not valid UTF-8 all count as absent, as
    // the tests show.
    if (!text || !utf8::is_valid(*text)) return {MenuEntryStatus::Absent{}};
    if (!has_integrated_marker(*text)) return {MenuEntryStatus::Foreign{}};
    for (const auto line : lines_of(*text)) {
        if (!line.starts_with(appimage_key)) continue;
        const std::string_view recorded = line.substr(appimage_key.size());
        // The first AppImage line decides. It must start its line exactly, so a line with a
        // leading blank is not found and the entry reads as stale with nothing recorded.
        if (recorded == marker_value(appimage)) return {MenuEntryStatus::Current{}};
        std::string unescaped;
        // Each pair of backslashes yields one, so a recorded a\\b reads back as a\b; a space
        // written for a newline stays a space.
        for (size_t i = 0; i < recorded.size(); ++i) {
            unescaped += recorded[i];
            if (recorded[i] == '\\' && i + 1 < recorded.size() && recorded[i + 1] == '\\') ++i;
        }
        return {MenuEntryStatus::Stale{unescaped}};
    }
    return {MenuEntryStatus::Stale{}};
}

std::expected<void, std::string> add(const std::string& data_home, std::string_view appimage, CommandRunner& runner) {
    // The check runs on the decoded text, so a multibyte control such as a C1 character is caught
    // too, and nothing is written when it fails.
    const std::string text = utf8::decode_lossy(appimage);
    for (size_t pos = 0; pos < text.size();) {
        if (is_control(utf8::next(text, pos)))
            return std::unexpected("the AppImage's path has a control character in it");
    }
    // Only a foreign entry blocks; absent, current and stale ones are overwritten.
    if (std::holds_alternative<MenuEntryStatus::Foreign>(status(data_home, appimage).state)) {
        return std::unexpected("another program already has a menu entry with this name; it was left alone");
    }
    if (auto written = write_creating_folder(desktop_path(data_home), desktop_file_text(appimage)); !written) {
        return system_error(written.error());
    }
    // A failure here returns at once, leaving the desktop file and the earlier icons in place, and
    // the caches are not refreshed.
    for (const int size : icon_sizes) {
        const auto png = icon_png(size);
        const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
        if (auto written = write_creating_folder(icon_path(data_home, size), bytes); !written) {
            return system_error(written.error());
        }
    }
    refresh_caches(data_home, runner);
    return {};
}

std::expected<void, std::string> remove(const std::string& data_home, CommandRunner& runner) {
    const std::string entry = desktop_path(data_home);
    // A missing or unreadable entry goes straight to the icons, so removing twice still succeeds.
    if (const auto text = update::read_text_file(entry); text && utf8::is_valid(*text)) {
        if (!has_integrated_marker(*text)) {
            return std::unexpected("that menu entry was not made by Solvane; it was left alone");
        }
        if (::unlink(entry.c_str()) != 0) return system_error(errno);
    }
    for (const int size : icon_sizes) {
        // A missing icon is fine; any other unlink failure stops before the later icons and the
        // cache refresh.
        if (::unlink(icon_path(data_home, size).c_str()) != 0 && errno != ENOENT) return system_error(errno);
    }
    refresh_caches(data_home, runner);
    return {};
}

void refresh_caches(const std::string& data_home, CommandRunner& runner) {
    const std::string home = utf8::decode_lossy(data_home);
    runner.run("update-desktop-database", {"-q", home + "/applications"});
    runner.run("gtk-update-icon-cache", {"-q", "-f", "-t", home + "/icons/hicolor"});
}

}  // namespace menu_entry
}  // namespace slx
