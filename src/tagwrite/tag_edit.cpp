// The writer's entry point, kind detection and the helpers every kind shares.

#include "tagwrite/tag_edit.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "tagwrite/writers_impl.hpp"

namespace slx::tagwrite {

namespace {

// The comparison folds ASCII case only, so "A.FLAC" and "x.Mp3" match; a name shorter than the
// ending never does.
bool ends_with_folded(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() && ascii::iequals(name.substr(name.size() - ending.size()), ending);
}

}  // namespace

std::string error_text(const TagWriteError& error) {
    switch (error.kind) {
        case TagWriteError::Kind::CannotEdit: return "this file cannot be edited: " + std::string(error.message);
        case TagWriteError::Kind::Damaged:
            return "the file looks damaged (" + std::string(error.message) + "), so it was left alone";
        case TagWriteError::Kind::TooBig: return "the file is too big to edit";
    }
    // Reached only when `kind` holds none of the three enumerators; it gives the TooBig sentence.
    return "the file is too big to edit";
}

// Content signatures come first and win over the name. The name decides only for an ID3 head (FLAC
// or MP3) and for a bare MPEG frame start.
std::optional<TagFileKind> detect_kind(std::string_view name, std::span<const uint8_t> head) {
    if (has_at(head, 0, "fLaC")) return TagFileKind::Flac;
    if (has_at(head, 0, "OggS")) return TagFileKind::Ogg;
    if (has_at(head, 4, "ftyp")) return TagFileKind::Mp4;
    // An ID3 tag can sit in front of a FLAC stream, so only the ending tells the two apart:
    // "A.FLAC" gives Flac, "a.ogg" gives Id3.
    if (has_at(head, 0, "ID3")) return ends_with_folded(name, ".flac") ? TagFileKind::Flac : TagFileKind::Id3;
    // An MPEG frame sync: 0xFF, then a byte with its top three bits set. 0xFF 0xDF fails because
    // 0xDF < 0xE0. A single 0xFF fails the size check.
    if (ends_with_folded(name, ".mp3") && head.size() >= 2 && head[0] == 0xFF && head[1] >= 0xE0)
        return TagFileKind::Id3;
    return std::nullopt;
}

TagWriteResult write_tags(TagFileKind kind, std::string_view name, std::span<const uint8_t> file, const TagEdit& edit) {
    // The size and cover checks run before any writer reads a byte, so they give the same error
    // for every kind and for garbage content.
    if (file.size() > max_input_bytes) return std::unexpected(TagWriteError::too_big());
    if (edit.cover.is_set()) {
        const CoverPicture& cover = edit.cover.value;
        // The MIME comparison is exact and case-sensitive: "image/PNG" and "image/jpg" are
        // refused. So is an empty picture.
        if (cover.data.empty() || (cover.mime != "image/png" && cover.mime != "image/jpeg"))
            return std::unexpected(TagWriteError::cannot_edit("the cover must be a JPEG or a PNG picture"));
    }
    switch (kind) {
        case TagFileKind::Id3: return write_id3(file, edit, name);
        case TagFileKind::Flac: return write_flac(file, edit);
        case TagFileKind::Ogg: return write_ogg(file, edit);
        case TagFileKind::Mp4: return write_mp4(file, edit);
    }
    return std::unexpected(TagWriteError::cannot_edit(unknown_kind_text));
}

// Only one leading "+" is dropped. "-3" fails on the digit test, and "+" alone leaves nothing and
// fails.
std::optional<uint32_t> read_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (!ascii::is_digit(c)) return std::nullopt;
        // This rejects before `value * 10 + d` can pass UINT32_MAX. For "4294967295" at the last
        // digit: 429496729 ≤ (4294967295-5)/10 = 429496729, so it is accepted. For "4294967296":
        // 429496729 > 429496728, so it gives nullopt.
        if (value > (UINT32_MAX - static_cast<uint32_t>(c - '0')) / 10) return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Each side is trimmed and read on its own, and a failed side becomes 0 without spoiling the
// other: "a/9" gives (0, 9).
std::pair<uint32_t, uint32_t> parse_number_pair(std::string_view text) {
    const size_t slash = text.find('/');
    const auto piece = [](std::string_view p) { return read_unsigned(utf8::trim(p)).value_or(0); };
    if (slash == std::string_view::npos) return {piece(text), 0};
    std::string_view second = text.substr(slash + 1);
    // The total stops at a second slash, so "1/2/3" gives (1, 2).
    second = second.substr(0, second.find('/'));
    return {piece(text.substr(0, slash)), piece(second)};
}

std::string decimal(uint32_t value) { return std::to_string(value); }

}  // namespace slx::tagwrite
