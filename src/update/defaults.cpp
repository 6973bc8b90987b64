/*
 * Reads the user's mimeapps.list, rewrites its [Default Applications] section in memory and writes
 * it back. The config folder comes from environment variables, with an empty value treated as
 * unset; the target path is resolved through symlinks, so the file behind a link is changed and
 * the link stays. Outside a sandbox the whole file is replaced atomically and a missing one is
 * created; inside a sandbox only an existing file is overwritten in place, and failures become
 * text for the user.
 */
#include "update/defaults.hpp"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/file_write.hpp"
#include "core/utf8.hpp"
#include "update/text_file.hpp"

namespace slx::defaults {
namespace {

constexpr std::string_view section = "[Default Applications]";

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> home_dot_config() {
    const auto home = variable("HOME");
    if (!home) return std::nullopt;
    return *home + "/.config";
}

// Splits on LF and drops one trailing CR per line; a final LF adds no empty line, so "a\n" gives
// ["a"] while "a\n\n" gives ["a", ""].
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Skips only leading UTF-8 white space; a blank before the equals sign stays, so "video/mp4 ="
// does not match the key "video/mp4=".
std::string_view without_leading_space(std::string_view line) {
    size_t pos = 0;
    while (pos < line.size()) {
        size_t next = pos;
        if (!utf8::is_white_space(utf8::next(line, next))) break;
        pos = next;
    }
    return line.substr(pos);
}

bool blank(std::string_view line) { return utf8::trim(line).empty(); }

// The text of the mimeapps.list target, or the errno of reading it (ENOENT
// for a missing file; EILSEQ for text that is not UTF-8).
std::expected<std::string, int> read_target(const std::string& target) {
    auto text = update::read_text_file(target);
    // Text that is not valid UTF-8 is refused before any edit, so such a file is left as it was.
    if (text && !utf8::is_valid(*text)) return std::unexpected(EILSEQ);
    return text;
}

std::string target_in(const std::string& config) { return resolve_target(config + "/mimeapps.list"); }

}  // namespace

std::optional<std::string> home_config() {
    if (auto config = variable("XDG_CONFIG_HOME")) return config;
    return home_dot_config();
}

std::optional<std::string> config_home(bool in_sandbox) {
    if (!in_sandbox) return home_config();
    if (auto config = variable("HOST_XDG_CONFIG_HOME")) return config;
    return home_dot_config();
}

std::string resolve_target(const std::string& path) {
    char buffer[PATH_MAX];
    // A path that does not exist fails here and is kept as given, so a missing file is later
    // created at the config path itself.
    if (::realpath(path.c_str(), buffer) == nullptr) return path;
    return buffer;
}

std::string edit_mimeapps(std::string_view text, std::string_view desktop_id,
                          const std::vector<std::string>& mime_types) {
    std::vector<std::string> lines = split_lines(text);
    size_t start = 0;
    while (start < lines.size() && utf8::trim(lines[start]) != section) ++start;
    if (start == lines.size()) {
        // A blank line separates the new section from existing text unless the last line is
        // already blank.
        if (!lines.empty() && !blank(lines.back())) lines.emplace_back();
        lines.emplace_back(section);
        start = lines.size() - 1;
    }
    for (const std::string& mime : mime_types) {
        // The section's end is found again for each type, since an insertion for an earlier type
        // moves the next header down.
        size_t end = start + 1;
        while (end < lines.size() && !utf8::trim(lines[end]).starts_with('[')) ++end;
        const std::string key = mime + "=";
        size_t found = start + 1;
        while (found < end && !without_leading_space(lines[found]).starts_with(key)) ++found;
        if (found < end) {
            const std::string_view old_value = without_leading_space(lines[found]).substr(key.size());
            std::string line = key + std::string(desktop_id) + ";";
            size_t from = 0;
            // Using <= lets the last item be read even without a trailing semicolon. Example: "
            // vlc.desktop ;;id;mpv.desktop" becomes "id;vlc.desktop;mpv.desktop;", with items
            // trimmed and empty ones and earlier copies of the desktop id dropped.
            while (from <= old_value.size()) {
                const size_t semicolon = std::min(old_value.find(';', from), old_value.size());
                const std::string_view item = utf8::trim(old_value.substr(from, semicolon - from));
                if (!item.empty() && item != desktop_id) line += std::string(item) + ";";
                from = semicolon + 1;
            }
            lines[found] = line;
        } else {
            size_t at = end;
            while (at > start + 1 && blank(lines[at - 1])) --at;
            lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), key + std::string(desktop_id) + ";");
        }
    }
    std::string out;
    // Every line gets an LF, so CRLF input comes out as LF and a file without a final newline
    // gains one.
    for (const auto& line : lines) out += line + "\n";
    return out;
}

std::expected<size_t, int> write_mimeapps(const std::string& config, std::string_view desktop_id,
                                          const std::vector<std::string>& mime_types) {
    const std::string target = target_in(config);
    auto text = read_target(target);
    // A missing file is edited as empty text; any other read error stops before anything is
    // written.
    if (!text && text.error() != ENOENT) return std::unexpected(text.error());
    const std::string edited = edit_mimeapps(text ? *text : std::string(), desktop_id, mime_types);
    std::error_code error;
    // The target's folder may not exist yet for a new config.
    std::filesystem::create_directories(atomic_file::folder_of(target), error);
    if (error) return std::unexpected(error.value());
    const auto written =
        atomic_file::replace(target, std::span(reinterpret_cast<const uint8_t*>(edited.data()), edited.size()),
                             {.mode = 0666, .keep_mode = true});
    if (!written) return std::unexpected(written.error());
    return mime_types.size();
}

std::expected<size_t, std::string> set_in_sandbox(const std::string& config, std::string_view desktop_id,
                                                  const std::vector<std::string>& mime_types) {
    const std::string target = target_in(config);
    auto text = read_target(target);
    if (!text && text.error() == ENOENT) {
        std::string types;
        // The types are joined with spaces for the command the message suggests.
        for (const auto& mime : mime_types) types += (types.empty() ? "" : " ") + mime;
        return std::unexpected("Flatpak can only change a mimeapps.list that already exists, and " +
                               utf8::decode_lossy(target) +
                               " does not. Choose Solvane in your system's Default Applications settings, or run on "
                               "your computer: xdg-mime default " +
                               std::string(desktop_id) + " " + types);
    }
    if (!text) return std::unexpected("cannot read " + utf8::decode_lossy(target) + ": " + ::strerror(text.error()));
    const std::string edited = edit_mimeapps(*text, desktop_id, mime_types);
    const auto written =
        file_write::overwrite(target, std::span(reinterpret_cast<const uint8_t*>(edited.data()), edited.size()), 0666);
    if (!written) {
        return std::unexpected("cannot write " + utf8::decode_lossy(target) + " (" + ::strerror(written.error()) +
                               "). The Flatpak needs --filesystem=xdg-config/mimeapps.list: flatpak override --user "
                               "--filesystem=xdg-config/mimeapps.list <app id>");
    }
    return mime_types.size();
}

}  // namespace slx::defaults
