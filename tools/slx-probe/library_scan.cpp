// library-scan: folders walked and scanned into a data folder's library, as
// the player's scan run does it, with every track and video and the counts.
// library-albums: the albums of a data folder's library, one a line.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.hpp"
#include "host/decoders.hpp"
#include "host/library_opener.hpp"
#include "host/storage_items.hpp"
#include "host/walk.hpp"
#include "json.hpp"
#include "library/persist/index_file.hpp"
#include "library/videos/videos.hpp"
#include "library/work/library_work.hpp"

namespace slx::probe {
namespace {

// Folders to scan and the data folder, for either scan command.
struct ScanArgs {
    std::vector<std::string> dirs;
    std::optional<std::string> data_dir;
};

// When `dirs` is set, any argument not starting with "--" is a folder: "a b --data-dir d" gives
// folders a and b. For library-albums, any such argument is refused.
int parse_scan_args(std::span<const std::string> args, const std::string& command, bool dirs, ScanArgs& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data-dir") {
            if (i + 1 == args.size()) return fail_usage(command + ": --data-dir needs a value");
            out.data_dir = args[++i];
        } else if (dirs && !args[i].starts_with("--")) {
            out.dirs.push_back(args[i]);
        } else {
            return fail_usage(command + " does not take " + args[i]);
        }
    }
    if (!out.data_dir) return fail_usage(command + " needs --data-dir DIR");
    if (dirs && out.dirs.empty()) return fail_usage(command + " needs a folder");
    return exit_ok;
}

// Steady-clock microseconds, used for the timings and passed to scan::step and scan::poster_step
// as their clock.
int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds, truncated, so 1999 µs gives "1".
std::string ms(int64_t us) { return std::to_string(us / 1000); }

// The stored library of the data folder; an item that does not read is an
// error rather than a fresh start, so a scan never overwrites it.
std::optional<Library> load(ItemStore& store, const std::string& data_dir) {
    // A store error is printed and answers nothing, as does an index that does not read. Only an
    // absent index starts an empty library.
    const auto item = store.read(persist::index_key);
    if (!item) {
        fail(data_dir + ": " + item.error());
        return std::nullopt;
    }
    if (!*item) return Library{};
    auto read = persist::read_index(**item);
    if (!read) {
        fail(data_dir + ": " + std::string(read.error()));
        return std::nullopt;
    }
    // Videos that do not read are found again by the scan.
    if (const auto videos = store.read(videos::index_key); videos && *videos) {
        (void)videos::read_index(*read, **videos);
    }
    return std::move(*read);
}

// Zero means no art and prints null. Any other key prints as a quoted sixteen-digit hex string, so
// 0x1f gives "000000000000001f" in quotes. The buffer holds two quotes, sixteen digits and the
// terminator.
std::string art_json(uint64_t art) {
    if (art == 0) return "null";
    char hex[20];
    std::snprintf(hex, sizeof hex, "\"%016" PRIx64 "\"", art);
    return hex;
}

// A root index past the end of library.roots prints as the empty string rather than reading out of
// range.
std::string root_json(const Library& library, uint16_t root) {
    return json_string(root < library.roots.size() ? library.roots[root].key : std::string());
}

// One track as a JSON object. Text fields go through json_string and numbers print as they are
// stored.
std::string track_json(const Library& library, const Track& t) {
    std::string out = "{\"id\": " + std::to_string(t.id) + ", \"root\": " + root_json(library, t.root);
    out += ", \"path\": " + json_string(t.path) + ", \"title\": " + json_string(t.title);
    out += ", \"artist\": " + json_string(t.artist) + ", \"album\": " + json_string(t.album);
    out += ", \"album_artist\": " + json_string(t.album_artist) + ", \"genre\": " + json_string(t.genre);
    out += ", \"track\": " + std::to_string(t.track_no) + ", \"track_total\": " + std::to_string(t.track_total);
    out += ", \"disc\": " + std::to_string(t.disc_no) + ", \"disc_total\": " + std::to_string(t.disc_total);
    out += ", \"year\": " + std::to_string(t.year) + ", \"duration_us\": " + std::to_string(t.duration);
    out += std::string(", \"unreadable\": ") + (t.unreadable ? "true" : "false");
    return out + ", \"art\": " + art_json(t.art) + "}";
}

// One video as a JSON object; only whether it has a poster is printed, not the poster itself.
std::string video_json(const Library& library, const VideoEntry& v) {
    std::string out = "{\"id\": " + std::to_string(v.id) + ", \"root\": " + root_json(library, v.root);
    out += ", \"path\": " + json_string(v.path) + ", \"width\": " + std::to_string(v.width);
    out += ", \"height\": " + std::to_string(v.height) + ", \"duration_us\": " + std::to_string(v.duration);
    out += ", \"video_codec\": " + json_string(v.video_codec) + ", \"audio_codec\": " + json_string(v.audio_codec);
    out += std::string(", \"unreadable\": ") + (v.unreadable ? "true" : "false");
    // poster is non-zero when the video has a poster.
    return out + ", \"poster\": " + (v.poster != 0 ? "true" : "false") + "}";
}

// Joins the items' JSON with ", " inside brackets. Anything past the opening "[" means an item
// came before, so no separator leads the list.
template <class T, class F>
std::string json_list(const std::vector<T>& items, F&& item_json) {
    std::string out = "[";
    for (const T& item : items) out += (out.size() > 1 ? ", " : "") + item_json(item);
    return out + "]";
}

// Sums the library's scan counters over the run.
struct ScanTotals {
    uint64_t added = 0;
    uint64_t updated = 0;
    uint64_t removed = 0;
    uint64_t unchanged = 0;
    uint64_t unreadable = 0;
    uint64_t art_found = 0;

    // Called after each step that answers a summary, so the counters of every merged folder are
    // added in.
    void add(const Library& library) {
        added += library.scan_added;
        updated += library.scan_updated;
        removed += library.scan_removed;
        unchanged += library.scan_unchanged;
        unreadable += library.scan_unreadable;
        art_found += library.scan_art_found;
    }
};

}  // namespace

// Loads the stored library, walks every folder, then steps the scan until it is idle. It makes the
// posters, saves, and prints the tracks, videos, counts and timings as one JSON line.
int run_library_scan(std::span<const std::string> args) {
    ScanArgs parsed;
    if (const int status = parse_scan_args(args, "library-scan", true, parsed); status != exit_ok) return status;
    StorageItemStore store(Storage{*parsed.data_dir});
    auto loaded = load(store, *parsed.data_dir);
    if (!loaded) return exit_failure;
    Library& library = *loaded;

    LibraryWork work;
    uint64_t files = 0;
    const int64_t walk_start = now_us();
    // Every folder is walked before any file is read, so walk_ms covers the walking alone. files
    // counts the files of all walked folders.
    for (const std::string& dir : parsed.dirs) {
        work.walked.push_back(walk::walk_root(dir));
        files += work.walked.back().files.size();
    }
    const int64_t walk_us = now_us() - walk_start;

    const scan::Opener open = library_opener();
    ScanTotals totals;
    int64_t read_us = 0;
    int64_t merge_us = 0;
    // Each step runs with a budget of -1. A step that answers a summary has merged a folder and
    // counts as merge time; any other step counts as read time.
    for (;;) {
        const int64_t t = now_us();
        const auto summary = scan::step(library, work, open, now_us, -1);
        if (summary) {
            // The step that ends a folder is the one that merges it.
            merge_us += now_us() - t;
            totals.add(library);
            continue;
        }
        read_us += now_us() - t;
        // The loop ends only after a step with no summary finds the scan idle and no walked folder
        // left.
        if (work.scan.phase == ScanPhase::Idle && work.walked.empty()) break;
    }
    // Refused lines are only warnings; they do not change the exit status.
    for (const std::string& line : work.refused) std::fprintf(stderr, "slx-probe: warning: %s\n", line.c_str());

    // The posters, as the player makes them once its scans are done; they
    // count as reading.
    const int64_t posters_start = now_us();
    // Posters are decoded without the VA-API provider.
    work.decoders = std::make_shared<DesktopDecoders>(nullptr);
    work.queue_posters(library.videos_needing_posters());
    while (work.posters) scan::poster_step(library, work, open, now_us, INT64_MAX / 2);
    read_us += now_us() - posters_start;

    // All the counts below come from the library as saved, printed only when the save succeeded.
    const int64_t save_start = now_us();
    library.save_all(store, save_start);
    const int64_t save_us = now_us() - save_start;
    // A dirty index or videos flag after save_all means the scan's result was not stored, so
    // nothing is printed.
    if (library.index_dirty || library.videos_dirty)
        return fail("the library could not be saved in " + *parsed.data_dir);

    std::string out = "{\"files\": " + std::to_string(files);
    out += ", \"tracks\": " + json_list(library.tracks, [&](const Track& t) { return track_json(library, t); });
    out += ", \"videos\": " + json_list(library.videos, [&](const VideoEntry& v) { return video_json(library, v); });
    out += ", \"albums\": " + std::to_string(library.albums.size());
    out += ", \"artists\": " + std::to_string(library.artists.size());
    out += ", \"added\": " + std::to_string(totals.added) + ", \"updated\": " + std::to_string(totals.updated);
    out += ", \"removed\": " + std::to_string(totals.removed) + ", \"unchanged\": " + std::to_string(totals.unchanged);
    out += ", \"unreadable\": " + std::to_string(totals.unreadable);
    out += ", \"art_found\": " + std::to_string(totals.art_found);
    // thumbnails counts the art keys still in use after the scan, not the thumbnails written.
    out += ", \"thumbnails\": " + std::to_string(library.art_in_use().size());
    out += ", \"walk_ms\": " + ms(walk_us) + ", \"read_ms\": " + ms(read_us);
    out += ", \"merge_ms\": " + ms(merge_us) + ", \"save_ms\": " + ms(save_us) + "}\n";
    std::fputs(out.c_str(), stdout);
    return exit_ok;
}

// Loads the stored library without scanning. It prints each album as tab-separated fields: artist,
// name, year, track count, and 1 or 0 for art.
int run_library_albums(std::span<const std::string> args) {
    ScanArgs parsed;
    if (const int status = parse_scan_args(args, "library-albums", false, parsed); status != exit_ok) return status;
    StorageItemStore store(Storage{*parsed.data_dir});
    const auto library = load(store, *parsed.data_dir);
    // A store error or an unreadable index was already printed by load.
    if (!library) return exit_failure;
    for (const Album& album : library->albums) {
        std::printf("%s\t%s\t%u\t%zu\t%d\n", album.artist.c_str(), album.name.c_str(), album.year,
                    album.track_ids.size(), album.art != 0 ? 1 : 0);
    }
    return exit_ok;
}

}  // namespace slx::probe
