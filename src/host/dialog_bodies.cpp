// The five dialog bodies, each on its own "slx-dialog" thread.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/utf8.hpp"
#include "host/dialog.hpp"
#include "host/file_read.hpp"

namespace slx::dialog {
namespace {

// Runs the chooser; a chooser that cannot run anywhere says so to the user.
std::optional<std::vector<std::string>> ask(const DialogJob& job, ChooseRequest request) {
    // Picked hands its paths on and Cancelled ends quietly; Unavailable falls through to the
    // message below, so the user learns why nothing opened, and callers only check whether paths
    // came.
    ChooserAnswer answer = job.chooser->choose(request);
    switch (answer.kind) {
        case ChooserAnswer::Kind::Picked: return std::move(answer.paths);
        case ChooserAnswer::Kind::Cancelled: return std::nullopt;
        case ChooserAnswer::Kind::Unavailable: break;
    }
    job.sender.send(Message{std::string(no_chooser_message)});
    return std::nullopt;
}

// The path's last component as UTF-8 when it is a name; "/", "." and ".."
// end in none.
std::string file_name(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    // Trailing slashes are trimmed but one is kept, so "/a/b/" gives "b" and "/" stays "/", which
    // the check below turns into an empty name.
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/") return {};
    // Path bytes need not be UTF-8; the lossy decode replaces bad bytes with U+FFFD, as the cover
    // test shows.
    return utf8::decode_lossy(name);
}

// Where a save really goes: the chosen path, or what its final symbolic
// link points to, so the link stays and its target is replaced.
std::string link_target(std::string path) {
    // At most 40 links are followed; after that, the last path reached is used as it stands.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A missing path or one that is not a link ends the walk, so a new file is made at the
        // chosen path itself.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // The buffer is the link text's reported length plus one byte, with 4096 when the size is
        // 0; the extra byte reveals a text that was cut.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        // readlink adds no NUL and fills the whole buffer when the text may be longer; an error or
        // a full buffer leaves the current path as the answer.
        if (n < 0 || static_cast<size_t>(n) >= target.size()) return path;
        target.resize(static_cast<size_t>(n));
        // A relative target is taken from the link's folder, e.g. /d/l.m3u8 pointing at real.m3u8
        // gives /d/real.m3u8.
        path = target.starts_with('/') ? target : atomic_file::folder_of(path) + "/" + target;
    }
    return path;
}

const std::vector<FileFilter>& media_filters() {
    static const std::vector<FileFilter> filters = {
        {"Media, subtitles and playlists", {"mp4",  "m4v", "mkv", "webm", "mka", "mp3", "mp2", "flac", "ogg",  "oga",
                                            "opus", "wav", "m4a", "m4b",  "aac", "srt", "vtt", "m3u",  "m3u8", "pls"}},
        {"All files", {"*"}},
    };
    return filters;
}

}  // namespace

// The text after the last dot: "a.b.m3u" gives "m3u", "list." gives "", and a name with no dot
// gives "m3u8".
std::string save_extension(const std::string& suggested_name) {
    const size_t dot = suggested_name.rfind('.');
    if (dot == std::string::npos) return "m3u8";
    return suggested_name.substr(dot + 1);
}

void open_media(const DialogJob& job, bool add) {
    // The add flag travels in the Files result so the receiver knows whether to queue or to open.
    auto paths = ask(job, {ChooseRequest::Kind::Files, add ? "Add to the queue" : "Open", media_filters(), {}});
    if (paths) job.sender.send(Files{std::move(*paths), add});
}

void add_folder(const DialogJob& job) {
    auto paths = ask(job, {ChooseRequest::Kind::Folder, "Add a folder to the library", {}, {}});
    if (paths) job.sender.send(Folder{std::move(paths->front())});
}

void import_playlist(const DialogJob& job) {
    auto paths =
        ask(job, {ChooseRequest::Kind::Files, "Import a playlist", {{"Playlists", {"m3u", "m3u8", "pls"}}}, {}});
    // Imported playlists are always sent with the add flag set.
    if (paths) job.sender.send(Files{std::move(*paths), true});
}

void pick_cover(const DialogJob& job) {
    auto paths =
        ask(job, {ChooseRequest::Kind::OneFile, "Choose a cover picture", {{"Pictures", {"jpg", "jpeg", "png"}}}, {}});
    if (!paths) return;
    const std::string& path = paths->front();
    // Reads at most max_cover_bytes; only a TooLarge refusal is told to the user, and any other
    // refusal sends nothing.
    auto bytes = file_read::regular_file(path, max_cover_bytes);
    if (bytes) {
        job.sender.send(Cover{file_name(path), std::move(*bytes)});
    } else if (bytes.error() == file_read::Refusal::TooLarge) {
        job.sender.send(Message{"That picture is bigger than 8 MB. Pick a smaller one, or shrink it first."});
    }
}

void save_playlist(const DialogJob& job, const std::string& suggested_name, const SaveText& make_text) {
    auto paths =
        ask(job, {ChooseRequest::Kind::Save, "Save", {{"Playlist", {save_extension(suggested_name)}}}, suggested_name});
    if (!paths) return;
    const std::string& path = paths->front();
    // Readers resolve the list's entries against the path they open, a link's too.
    const std::string text = make_text(atomic_file::folder_of(path));
    // The span views text's bytes, and text outlives it within this function.
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The write goes to the link's target so the link itself survives; keep_mode keeps an existing
    // file's mode, as the test with 0640 shows, and 0666 is for a new file.
    auto saved = atomic_file::replace(link_target(path), bytes, {.mode = 0666, .keep_mode = true});
    // The error is an errno value, which is turned into its system text, e.g. "File too large".
    if (!saved) {
        job.sender.send(
            Message{"Couldn't save the file (" + std::error_code(saved.error(), std::system_category()).message() +
                    "). Check that the folder is still there and that you can write to it, then try again."});
        return;
    }
    // Named after the chosen path, so a save through a link reports the link's name.
    job.sender.send(Message{"Saved " + file_name(path)});
}

}  // namespace slx::dialog
