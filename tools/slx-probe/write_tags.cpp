// slx-probe write-tags IN OUT [--set FIELD=VALUE]... [--clear FIELD]...
// [--cover PICTURE]: writes IN with the edited tags to OUT, as the tag editor
// would: only a copy that reads back as the same media with the tags asked for.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "commands.hpp"
#include "core/atomic_file.hpp"
#include "host/file_read.hpp"
#include "tagwrite/read_back.hpp"

namespace slx::probe {

namespace {

// The MIME type the first bytes of a picture show; anything else is passed
// on for the writer to refuse.
std::string picture_mime(const std::vector<uint8_t>& data) {
    // Only JPEG, by its first two bytes, and PNG, by its full signature, are recognised; shorter
    // data falls through to octet-stream.
    static constexpr uint8_t png_signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) return "image/jpeg";
    if (data.size() >= sizeof png_signature && std::memcmp(data.data(), png_signature, sizeof png_signature) == 0)
        return "image/png";
    return "application/octet-stream";
}

// Parses value as the field's type and sets it; on a parse failure the field is left untouched,
// and false makes the caller report usage.
template <class T>
bool set_number(Edit<T>& field, const std::string& value) {
    const auto number = parse_number<T>(value);
    if (!number) return false;
    field = Edit<T>::set(*number);
    return true;
}

// Applies "--set FIELD=VALUE" (value given) or "--clear FIELD" to the edit.
bool apply_field(TagEdit& edit, const std::string& field, const std::optional<std::string>& value) {
    const auto text = [&](Edit<std::string>& f) {
        f = value ? Edit<std::string>::set(*value) : Edit<std::string>::clear();
        return true;
    };
    const auto number = [&](auto& f) {
        using Field = std::remove_reference_t<decltype(f)>;
        if (!value) {
            f = Field::clear();
            return true;
        }
        return set_number(f, *value);
    };
    if (field == "title") return text(edit.title);
    if (field == "artist") return text(edit.artist);
    if (field == "album") return text(edit.album);
    if (field == "album_artist") return text(edit.album_artist);
    if (field == "genre") return text(edit.genre);
    if (field == "track") return number(edit.track_no);
    if (field == "track_total") return number(edit.track_total);
    if (field == "disc") return number(edit.disc_no);
    if (field == "disc_total") return number(edit.disc_total);
    if (field == "year") return number(edit.year);
    if (field == "cover" && !value) {
        edit.cover = Edit<CoverPicture>::clear();
        return true;
    }
    return false;
}

// True for equal strings, or for two paths that stat resolves to the same device and inode, which
// catches a link or another spelling of IN. If either stat fails, for example because OUT does not
// exist yet, the paths count as different.
bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Reads a regular file up to tagwrite's input limit. On refusal it sets status to fail's result,
// with a size message or a read message, and answers nothing.
std::optional<std::vector<uint8_t>> read_whole(const std::string& path, int& status) {
    auto bytes = file_read::regular_file(path, tagwrite::max_input_bytes);
    if (bytes) return std::move(*bytes);
    status = bytes.error() == file_read::Refusal::TooLarge ? fail(tagwrite::error_text(TagWriteError::too_big()))
                                                           : fail("cannot read " + path);
    return std::nullopt;
}

}  // namespace

int run_write_tags(std::span<const std::string> args) {
    std::vector<std::string> paths;
    TagEdit edit;
    std::optional<std::string> cover_path;
    // Options with their operands may appear anywhere; every other word is a path, and exactly two
    // are required.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--set" || arg == "--clear" || arg == "--cover") {
            if (++i == args.size()) return fail_usage(arg + " needs a value");
            const std::string& operand = args[i];
            if (arg == "--cover") {
                cover_path = operand;
                continue;
            }
            const size_t equals = operand.find('=');
            const bool set = arg == "--set";
            if (set && equals == std::string::npos) return fail_usage("--set needs FIELD=VALUE");
            const std::string field = set ? operand.substr(0, equals) : operand;
            // With --set, everything after the first = is the value, so title=a=b sets a=b. With
            // --clear, the whole operand is the field name.
            const auto value = set ? std::optional(operand.substr(equals + 1)) : std::nullopt;
            if (!apply_field(edit, field, value)) return fail_usage("cannot " + arg.substr(2) + " " + operand);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) return fail_usage("write-tags takes IN and OUT");
    const std::string& in = paths[0];
    const std::string& out = paths[1];
    // Writing over IN is refused before anything is read.
    if (same_file(in, out)) return fail_usage("write-tags will not write over IN");

    // read_whole overwrites this with the failure status when a read fails.
    int status = exit_failure;
    // The cover is read before IN, and a cover given here replaces any --clear cover.
    if (cover_path) {
        auto picture = read_whole(*cover_path, status);
        if (!picture) return status;
        std::string mime = picture_mime(*picture);
        edit.cover = Edit<CoverPicture>::set({std::move(mime), std::move(*picture)});
    }
    auto file = read_whole(in, status);
    if (!file) return status;
    // Kind detection sees the path and at most the first 16 bytes.
    const auto kind = tagwrite::detect_kind(in, std::span(*file).first(std::min<size_t>(16, file->size())));
    if (!kind) return fail(std::string(tagwrite::unknown_kind_text));
    // The library's length is unknown here: the copy is held to the original.
    const auto written = tagwrite::edit_and_read_back(*kind, out, std::move(*file), edit, 0);
    if (!written) return fail(written.error());
    // The read-back bytes replace OUT as one file, synced, with mode 0644 and keep_mode set.
    const auto saved = atomic_file::replace(out, *written, {.mode = 0644, .keep_mode = true, .sync = true});
    if (!saved) return fail("cannot write " + out + ": " + std::strerror(saved.error()));
    return exit_ok;
}

}  // namespace slx::probe
