// library-check: what the library's readers make of a data folder's stores.
// library-churn: rounds of synthetic changes saved through the real storage,
// for the kill test.

#include <chrono>
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "host/storage_items.hpp"
#include "json.hpp"
#include "library/persist/index_file.hpp"
#include "library/videos/videos.hpp"
#include "testing/library_churn.hpp"

namespace slx::probe {
namespace {

struct LibraryArgs {
    std::optional<std::string> data_dir;
    std::optional<uint64_t> seed;
    std::optional<uint64_t> rounds;
};

// Reads "--data-dir DIR" and, for the churn, "--seed N [--rounds N]".
int parse_library_args(std::span<const std::string> args, const std::string& command, bool churn, LibraryArgs& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 == args.size()) return fail_usage(command + ": " + a + " needs a value");
        const std::string& value = args[++i];
        if (a == "--data-dir") {
            out.data_dir = value;
        } else if (churn && (a == "--seed" || a == "--rounds")) {
            const auto n = parse_number<uint64_t>(value);
            if (!n) return fail_usage(a + " needs a number");
            (a == "--seed" ? out.seed : out.rounds) = n;
        } else {
            return fail_usage(command + " does not take " + a);
        }
    }
    if (!out.data_dir) return fail_usage(command + " needs --data-dir DIR");
    if (churn && !out.seed) return fail_usage(command + " needs --seed N");
    return exit_ok;
}

int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int run_library_check(std::span<const std::string> args) {
    LibraryArgs parsed;
    if (const int status = parse_library_args(args, "library-check", false, parsed); status != exit_ok) return status;
    StorageItemStore store(Storage{*parsed.data_dir});
    bool refused = false;
    std::string index_state = "absent";
    Library library;
    const auto item = store.read(persist::index_key);
    if (!item) {
        index_state = item.error();
        refused = true;
    } else if (*item) {
        auto read = persist::read_index(**item);
        if (read) {
            library = std::move(*read);
            index_state = "ok";
        } else {
            index_state = read.error();
            refused = true;
        }
    }
    std::string videos_state = "absent";
    if (const auto videos = store.read(videos::index_key); !videos) {
        videos_state = videos.error();
        refused = true;
    } else if (*videos) {
        const auto read = videos::read_index(library, **videos);
        videos_state = read ? "ok" : std::string(read.error());
        refused = refused || !read;
    }
    uint64_t missing = 0;
    for (const uint64_t key : library.art_in_use()) {
        const auto thumb = store.read(thumbs::item_key(key));
        if (thumb && *thumb && thumbs::read_thumb(**thumb)) continue;
        ++missing;
        if (!thumb || *thumb) refused = true;
    }
    std::printf(
        "{\"stores\": {\"index\": %s, \"videos\": %s, \"playlists\": null, \"favorites\": null, \"history\": null}, "
        "\"counts\": {\"tracks\": %zu, \"albums\": %zu, \"artists\": %zu, \"folder_art\": %zu, \"videos\": %zu, "
        "\"playlists\": 0, \"playlist_items\": 0, \"playlist_items_resolved\": 0, \"favorites\": 0, \"history\": 0}, "
        "\"thumbnails_missing\": %llu}\n",
        json_string(index_state).c_str(), json_string(videos_state).c_str(), library.listed.size(),
        library.albums.size(), library.artists.size(), library.folder_art.size(), library.videos.size(),
        static_cast<unsigned long long>(missing));
    return refused ? exit_failure : exit_ok;
}

int run_library_churn(std::span<const std::string> args) {
    LibraryArgs parsed;
    if (const int status = parse_library_args(args, "library-churn", true, parsed); status != exit_ok) return status;
    StorageItemStore store(Storage{*parsed.data_dir});
    Library library;
    if (const auto item = store.read(persist::index_key); item && *item) {
        if (auto read = persist::read_index(**item)) library = std::move(*read);
    }
    test::LibraryChurn churn(*parsed.seed);
    for (uint64_t round = 0; !parsed.rounds || round < *parsed.rounds; ++round) {
        churn.round(library);
        library.save_all(store, now_us());
    }
    if (library.index_dirty) return fail("the library could not be saved in " + *parsed.data_dir);
    return exit_ok;
}

}  // namespace slx::probe
