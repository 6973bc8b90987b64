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
#include "library/persist/keep_files.hpp"
#include "library/videos/videos.hpp"
#include "testing/library_churn.hpp"

namespace slx::probe {
namespace {

// Options of the two library commands. Only the churn command ever sets seed and rounds.
struct LibraryArgs {
    std::optional<std::string> data_dir;
    std::optional<uint64_t> seed;
    std::optional<uint64_t> rounds;
};

// Reads "--data-dir DIR" and, for the churn, "--seed N [--rounds N]".
int parse_library_args(std::span<const std::string> args, const std::string& command, bool churn, LibraryArgs& out) {
    // Every option takes a value, so a trailing argument is refused before its name is checked:
    // "--data-dir" alone gives "library-check: --data-dir needs a value". A repeated option keeps
    // its last value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 == args.size()) return fail_usage(command + ": " + a + " needs a value");
        const std::string& value = args[++i];
        if (a == "--data-dir") {
            out.data_dir = value;
        } else if (churn && (a == "--seed" || a == "--rounds")) {
            // parse_number wants the whole text as an unsigned decimal, so "12x" and "-1" are both
            // refused.
            const auto n = parse_number<uint64_t>(value);
            if (!n) return fail_usage(a + " needs a number");
            (a == "--seed" ? out.seed : out.rounds) = n;
        } else {
            return fail_usage(command + " does not take " + a);
        }
    }
    // --data-dir is required by both commands, and --seed only by the churn.
    if (!out.data_dir) return fail_usage(command + " needs --data-dir DIR");
    if (churn && !out.seed) return fail_usage(command + " needs --seed N");
    return exit_ok;
}

// One kept store read into the library: "ok", "absent" or the reader's
// error text; `refused` is set when the item exists and does not read.
std::string read_kept(ItemStore& store, std::string_view key,
                      persist::Result<void> (*reader)(Library&, std::span<const uint8_t>), Library& library,
                      bool& refused) {
    // A store error and a reader failure both set `refused` and answer the error text. A missing
    // item answers "absent" and is not a refusal. The reader adds to `library` in place, so the
    // index must be loaded into it first.
    const auto item = store.read(key);
    if (!item) {
        refused = true;
        return item.error();
    }
    if (!*item) return "absent";
    if (const auto read = reader(library, **item); !read) {
        refused = true;
        return std::string(read.error());
    }
    return "ok";
}

// Microseconds on the steady clock: a monotonic count, not wall-clock time. It is the stamp passed
// to save_all.
int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Reads the index and then the kept stores into one library, counts what they hold and prints one
// JSON object. The object is printed even when something refused to read; in that case the exit
// status is exit_failure.
int run_library_check(std::span<const std::string> args) {
    LibraryArgs parsed;
    if (const int status = parse_library_args(args, "library-check", false, parsed); status != exit_ok) return status;
    StorageItemStore store(Storage{*parsed.data_dir});
    bool refused = false;
    std::string index_state = "absent";
    Library library;
    // An absent index leaves an empty library and the state "absent". A store error or an index
    // that does not read sets refused, and the error text becomes the state.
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
    // The kept stores are read after the index and in this order, each into the library the
    // earlier reads filled.
    const std::string playlists_state =
        read_kept(store, persist::playlists_key, persist::read_playlists, library, refused);
    const std::string favorites_state =
        read_kept(store, persist::favorites_key, persist::read_favorites, library, refused);
    const std::string videos_state = read_kept(store, videos::index_key, videos::read_index, library, refused);
    const std::string history_state = read_kept(store, persist::history_key, persist::read_history, library, refused);
    size_t items = 0;
    size_t resolved = 0;
    // playlist_items counts raw entries, while playlist_items_resolved counts what track_ids()
    // answers for each playlist.
    for (const Playlist& playlist : library.playlists) {
        items += playlist.items.size();
        resolved += playlist.track_ids().size();
    }
    uint64_t missing = 0;
    // An art key counts as missing when its thumbnail fails to read from the store, is absent or
    // does not decode. Only a store error or a present but undecodable thumbnail sets refused; an
    // absent one does not.
    for (const uint64_t key : library.art_in_use()) {
        const auto thumb = store.read(thumbs::item_key(key));
        if (thumb && *thumb && thumbs::read_thumb(**thumb)) continue;
        ++missing;
        if (!thumb || *thumb) refused = true;
    }
    // Store states go through json_string, so an error text is quoted and escaped.
    std::printf(
        "{\"stores\": {\"index\": %s, \"videos\": %s, \"playlists\": %s, \"favorites\": %s, \"history\": %s}, "
        "\"counts\": {\"tracks\": %zu, \"albums\": %zu, \"artists\": %zu, \"folder_art\": %zu, \"videos\": %zu, "
        "\"playlists\": %zu, \"playlist_items\": %zu, \"playlist_items_resolved\": %zu, \"favorites\": %zu, "
        "\"history\": %zu}, \"thumbnails_missing\": %llu}\n",
        json_string(index_state).c_str(), json_string(videos_state).c_str(), json_string(playlists_state).c_str(),
        json_string(favorites_state).c_str(), json_string(history_state).c_str(), library.listed.size(),
        library.albums.size(), library.artists.size(), library.folder_art.size(), library.videos.size(),
        library.playlists.size(), items, resolved, library.favorites.size(), library.history.size(),
        static_cast<unsigned long long>(missing));
    // Any refusal, whether of a store or a thumbnail, fails the check.
    return refused ? exit_failure : exit_ok;
}

// Loads whatever reads, applies seeded rounds of synthetic changes, and saves after each round
// through the real storage.
int run_library_churn(std::span<const std::string> args) {
    LibraryArgs parsed;
    if (const int status = parse_library_args(args, "library-churn", true, parsed); status != exit_ok) return status;
    StorageItemStore store(Storage{*parsed.data_dir});
    Library library;
    // An index that fails to read is replaced by an empty library, with no message. The kept-store
    // refusals are recorded but never acted on.
    if (const auto item = store.read(persist::index_key); item && *item) {
        if (auto read = persist::read_index(**item)) library = std::move(*read);
    }
    bool refused = false;
    read_kept(store, persist::playlists_key, persist::read_playlists, library, refused);
    read_kept(store, persist::favorites_key, persist::read_favorites, library, refused);
    read_kept(store, persist::history_key, persist::read_history, library, refused);
    test::LibraryChurn churn(*parsed.seed);
    // Without --rounds the loop never ends, so the process stops only when killed. With --rounds 0
    // no round runs, and only the loaded library's dirty flags are checked.
    for (uint64_t round = 0; !parsed.rounds || round < *parsed.rounds; ++round) {
        churn.round(library);
        churn.keep_round(library);
        library.save_all(store, now_us());
    }
    // A dirty flag still set after the last save means that save did not persist its store.
    if (library.index_dirty || library.playlists_dirty || library.favorites_dirty || library.history_dirty)
        return fail("the library could not be saved in " + *parsed.data_dir);
    return exit_ok;
}

}  // namespace slx::probe
