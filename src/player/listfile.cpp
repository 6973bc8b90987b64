/*
 * Reads and writes M3U and PLS playlist text. parse picks a reader by whether the trimmed text
 * opens with "[playlist]"; both readers walk trimmed lines through for_each_line, cap entries at
 * max_entries and fields at max_field_bytes, and drop paths holding NUL. resolve_entry turns a
 * read entry into an absolute path or URL using the list's own location. write_m3u and write_pls
 * render entries back, keeping each value on one line, and kind picks the format from a file
 * name's extension.
 */
#include "player/listfile.hpp"

#include <charconv>
#include <cmath>
#include <map>

#include "core/arith.hpp"
#include "core/ascii.hpp"
#include "core/hex.hpp"
#include "core/utf8.hpp"
#include "player/decimal_impl.hpp"

namespace slx::listfile {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string_view without_bom(std::string_view text) {
    if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
    return text;
}

// Calls `f` with every trimmed, non-empty line; lines end at a carriage
// return or a line feed. `f` answers false to stop.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    text = without_bom(text);
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = utf8::trim(text.substr(0, end));
        if (!line.empty() && !f(line)) return;
        // With no break left, end is npos: the last line is read whole and the loop stops, so a
        // final line without a break still counts.
        if (end == std::string_view::npos) return;
        // A "\r\n" pair leaves an empty line between its two bytes, which is skipped like a blank
        // one.
        text.remove_prefix(end + 1);
    }
}

std::string cut(std::string_view field) { return std::string(utf8::truncate(field, max_field_bytes)); }

// A path with a NUL byte would be cut short by the C library and name
// another file than the list does.
bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// A decimal number of seconds that is finite and not negative.
std::optional<double> parse_duration(std::string_view text) {
    // An optional "+" (from_chars takes only "-"); "+-1" is not a number.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12abc" and an empty string both fail here.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // from_chars accepts "inf" and "nan", so these are refused here along with negatives such as
    // "-3".
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

// The first run of characters that are not white space.
std::string_view first_word(std::string_view text) {
    size_t pos = 0;
    // start equal to the size means no word has begun; with none, the final substr gives an empty
    // view.
    size_t start = text.size();
    while (pos < text.size()) {
        const size_t at = pos;
        // The loop depends on utf8::next moving pos past the character it reads; " 12.5 sec"
        // yields "12.5".
        const bool white = utf8::is_white_space(utf8::next(text, pos));
        if (!white && start == text.size()) start = at;
        if (white && start != text.size()) return text.substr(start, at - start);
    }
    return text.substr(start);
}

std::optional<std::string> title_of(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return cut(text);
}

int64_t whole_seconds(const std::optional<double>& duration) {
    // -1 is what both writers print for an unknown length.
    if (!duration || !std::isfinite(*duration)) return -1;
    return sat_cast<int64_t>(*duration + 0.5);
}

bool has_drive_letter(std::string_view path) { return path.size() >= 2 && ascii::is_letter(path[0]) && path[1] == ':'; }

// Absolute covers a POSIX root, a UNC share opened by two backslashes, and a drive such as "C:".
bool is_absolute(std::string_view path) {
    return path.starts_with('/') || path.starts_with("\\\\") || has_drive_letter(path);
}

bool is_url(std::string_view path) {
    const size_t sep = path.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    for (const char c : path.substr(0, sep))
        if (!ascii::is_letter(c) && !ascii::is_digit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Drops empty and "." components and lets ".." remove the one before it; a
// ".." that has nothing to remove stays in a relative path and goes at the
// root of an absolute one.
std::string normalise(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> parts;
    while (true) {
        const size_t end = path.find_first_of("/\\");
        const std::string_view part = path.substr(0, end);
        if (part == "..") {
            // A ".." after another ".." must stay, so "../../a" keeps both; in an absolute path it
            // is dropped, so "/../a" gives "/a".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    // Only absolute paths get the slash back; "a/../.." yields "..", and "a/.." yields an empty
    // string.
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

enum class PlsField { File, Title, Length };

std::optional<PlsField> pls_field(std::string_view name) {
    if (ascii::iequals(name, "file")) return PlsField::File;
    if (ascii::iequals(name, "title")) return PlsField::Title;
    if (ascii::iequals(name, "length")) return PlsField::Length;
    return std::nullopt;
}

}  // namespace

std::vector<ListEntry> parse(std::string_view text) {
    const std::string_view start = utf8::trim(without_bom(text));
    // Only the first ten characters, the length of "[playlist]", are compared, case ignored; the
    // reader gets the untrimmed text because for_each_line strips the mark itself.
    if (ascii::iequals(start.substr(0, 10), "[playlist]")) return parse_pls(text);
    return parse_m3u(text);
}

std::vector<ListEntry> parse_m3u(std::string_view text) {
    std::vector<ListEntry> entries;
    // What the last "#EXTINF:" line said, waiting for its path line.
    ListEntry info;
    for_each_line(text, [&](std::string_view line) {
        if (line.starts_with("#EXTINF:")) {
            const std::string_view rest = line.substr(8);
            const size_t comma = rest.find(',');
            // The duration is only the first word before the comma, so "#EXTINF:123 a=b,Song"
            // gives 123 seconds and the title "Song".
            info.duration = parse_duration(first_word(rest.substr(0, comma)));
            // No comma means no title, and an empty title after trimming also becomes none.
            info.title = comma == std::string_view::npos ? std::nullopt : title_of(utf8::trim(rest.substr(comma + 1)));
            return true;
        }
        // Other '#' lines, "#EXTM3U" included, are skipped and leave any waiting info in place.
        if (line.starts_with('#')) return true;
        // Reading stops outright at the limit; the PLS reader instead keeps reading but opens no
        // new slot.
        if (entries.size() >= max_entries) return false;
        // A path with NUL is dropped but still uses up the waiting info, so that info cannot
        // attach to the next path.
        if (!holds_nul(line)) entries.push_back({info.duration, cut(line), std::move(info.title)});
        info = {};
        return true;
    });
    return entries;
}

std::vector<ListEntry> parse_pls(std::string_view text) {
    // A map orders entries by slot number, not by line order, and merges repeated keys: a later
    // "Title3" overwrites an earlier one.
    std::map<uint32_t, ListEntry> slots;
    for_each_line(text, [&](std::string_view line) {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return true;
        const std::string_view key = utf8::trim(line.substr(0, eq));
        const std::string_view value = utf8::trim(line.substr(eq + 1));
        // "File12": a name, then the slot number.
        const size_t digit = key.find_first_of("0123456789");
        // Keys with no digit, such as "NumberOfEntries" and "Version", or with no name before the
        // number are skipped.
        if (digit == 0 || digit == std::string_view::npos) return true;
        const auto number = decimal::parse_int<uint32_t>(key.substr(digit));
        const auto field = pls_field(key.substr(0, digit));
        // These are rejected before a slot is made, so they never use up one of the max_entries
        // slots.
        if (!number || !field || (*field == PlsField::File && holds_nul(value))) return true;
        auto slot = slots.find(*number);
        if (slot == slots.end()) {
            // Past the limit, new slot numbers are ignored while slots already made still take
            // their fields.
            if (slots.size() >= max_entries) return true;
            slot = slots.emplace(*number, ListEntry{}).first;
        }
        switch (*field) {
            case PlsField::File: slot->second.path = cut(value); break;
            case PlsField::Title: slot->second.title = title_of(value); break;
            case PlsField::Length: slot->second.duration = parse_duration(value); break;
        }
        return true;
    });
    std::vector<ListEntry> entries;
    for (auto& [number, entry] : slots)
        if (!entry.path.empty()) entries.push_back(std::move(entry));
    return entries;
}

std::string resolve_entry(std::string_view list_path, std::string_view entry) {
    entry = utf8::trim(entry);
    if (entry.starts_with("file://")) {
        entry.remove_prefix(7);
        if (entry.starts_with("localhost")) entry.remove_prefix(9);
        return utf8::decode_lossy(percent_decode(entry));
    }
    if (is_absolute(entry) || is_url(entry)) return std::string(entry);
    // The folder keeps its trailing separator: list "/m/list.m3u" with entry "..\b\c.mp3" joins to
    // "/m/../b/c.mp3", which normalises to "/b/c.mp3"; a bare list file name gives an empty folder
    // and the entry stays relative.
    const size_t folder_end = list_path.find_last_of("/\\");
    std::string joined(folder_end == std::string_view::npos ? std::string_view{} : list_path.substr(0, folder_end + 1));
    for (const char c : entry) joined += c == '\\' ? '/' : c;
    return normalise(joined);
}

std::string clean_line(std::string_view text) {
    std::string out(text);
    // Turning breaks into spaces keeps a title or path on one line, so it cannot start a line of
    // its own in the written list.
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

namespace {

// A relative path that readers would take for something else, a comment
// ("#1.mp3") or a Windows drive ("C:x.mp3"), goes behind "./", which keeps
// it the same file.
std::string written_path(std::string_view path) {
    std::string line = clean_line(path);
    if (line.starts_with('#') || (has_drive_letter(line) && !is_url(line))) line.insert(0, "./");
    return line;
}

}  // namespace

std::string write_m3u(std::span<const ListEntry> entries) {
    std::string out = "#EXTM3U\n";
    for (const ListEntry& e : entries) {
        // An EXTINF line appears only with a title or duration; a missing duration prints -1 and a
        // missing title leaves the text after the comma empty.
        if (e.title || e.duration) {
            out += "#EXTINF:" + std::to_string(whole_seconds(e.duration)) + ',';
            out += clean_line(e.title.value_or(""));
            out += '\n';
        }
        out += written_path(e.path);
        out += '\n';
    }
    return out;
}

std::string write_pls(std::span<const ListEntry> entries) {
    std::string out = "[playlist]\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListEntry& e = entries[i];
        // Numbers run from 1 in entry order, whatever slot numbers the entries were read from.
        const std::string n = std::to_string(i + 1);
        out += "File" + n + '=' + written_path(e.path) + '\n';
        if (e.title) out += "Title" + n + '=' + clean_line(*e.title) + '\n';
        // Length is written for every entry, -1 when unknown, while Title is written only when
        // present.
        out += "Length" + n + '=' + std::to_string(whole_seconds(e.duration)) + '\n';
    }
    out += "NumberOfEntries=" + std::to_string(entries.size()) + "\nVersion=2\n";
    return out;
}

ListKind kind(std::string_view name) {
    if (name.size() < 4) return ListKind::NotAList;
    // The last five characters are enough to hold ".m3u8"; "Mix.M3U8" lowercases to ".m3u8", and
    // names shorter than four characters cannot hold ".m3u" or ".pls".
    const std::string lower = ascii::lower(name.substr(name.size() - std::min<size_t>(name.size(), 5)));
    if (lower.ends_with(".m3u8") || lower.ends_with(".m3u")) return ListKind::M3u;
    if (lower.ends_with(".pls")) return ListKind::Pls;
    return ListKind::NotAList;
}

}  // namespace slx::listfile
