// Saving the library's stores. New covers are written first without a sync
// each and made durable by one sync of the data folder, then the index that
// names them and the videos; covers and posters nothing uses any more are
// removed only after the stores that no longer name them are. A crash at any point thus leaves an
// index whose covers are all stored.

#include "library/library.hpp"
#include "library/persist/index_file.hpp"
#include "library/persist/keep_files.hpp"
#include "library/videos/videos.hpp"

namespace slx {
namespace {

// A store whose write failed is tried again from this long after on.
constexpr int64_t retry_interval_us = 5'000'000;

}  // namespace

bool Library::write_thumbs(ItemStore& store) {
    bool all_written = true;
    std::vector<uint64_t> written;
    for (const auto& [key, thumb] : thumbs.take_unsaved()) {
        if (store.write(thumbs::item_key(key), thumbs::write_thumb(thumb), ItemStore::Durability::Deferred)) {
            written.push_back(key);
        } else {
            // Kept unsaved, so it is not evicted before it is stored.
            thumbs.mark_unsaved(key);
            all_written = false;
        }
    }
    if (!written.empty() && !store.sync()) {
        // Nothing written since the last sync can be counted on.
        for (const uint64_t key : written) thumbs.mark_unsaved(key);
        return false;
    }
    return all_written;
}

void Library::delete_forgotten_thumbs(ItemStore& store) {
    for (const uint64_t key : thumbs.take_deleted()) {
        if (!store.write(thumbs::item_key(key), {}, ItemStore::Durability::Deferred)) thumbs.keep_deleted(key);
    }
}

void Library::save_thumbs(ItemStore& store, int64_t now_us) {
    if (now_us < retry_at_us_) return;
    if (!write_thumbs(store)) {
        retry_at_us_ = now_us + retry_interval_us;
        return;
    }
    if (!index_dirty && !videos_dirty) delete_forgotten_thumbs(store);
}

bool Library::write_store(ItemStore& store, std::string_view key, const std::vector<uint8_t>& bytes, bool& dirty,
                          int64_t now_us) {
    if (store.write(key, bytes, ItemStore::Durability::Durable)) return true;
    // The change is still to be stored; a failing disk is not asked again
    // in every frame.
    dirty = true;
    retry_at_us_ = now_us + retry_interval_us;
    return false;
}

void Library::save_all(ItemStore& store, int64_t now_us) {
    if (now_us < retry_at_us_) return;
    if (index_dirty || videos_dirty) {
        // The index and the videos are stored only once every cover and
        // poster they name is.
        if (!write_thumbs(store)) {
            retry_at_us_ = now_us + retry_interval_us;
            return;
        }
        if (index_dirty && !write_store(store, persist::index_key, persist::write_index(*this), index_dirty, now_us)) {
            return;
        }
        if (videos_dirty && !write_store(store, videos::index_key, videos::write_index(*this), videos_dirty, now_us)) {
            return;
        }
        delete_forgotten_thumbs(store);
    }
    save_playlists(store, now_us);
    if (playlists_dirty) return;
    save_favorites(store, now_us);
    if (history_dirty) save_history(store, now_us);
}

void Library::save_playlists(ItemStore& store, int64_t now_us) {
    if (!playlists_dirty || now_us < retry_at_us_) return;
    write_store(store, persist::playlists_key, persist::write_playlists(*this), playlists_dirty, now_us);
}

void Library::save_favorites(ItemStore& store, int64_t now_us) {
    if (!favorites_dirty || now_us < retry_at_us_) return;
    write_store(store, persist::favorites_key, persist::write_favorites(*this), favorites_dirty, now_us);
}

void Library::save_history(ItemStore& store, int64_t now_us) {
    if (now_us < retry_at_us_) return;
    write_store(store, persist::history_key, persist::write_history(*this), history_dirty, now_us);
}

void Library::flush_listen_progress(const ListenRecord& listen, ItemStore& store, int64_t now_us) {
    if (listen.seq) update_history_entry(*listen.seq, library::listened_ms(listen.listened_us), listen.completed);
    // Tried even within the retry interval: this is the listen's last word.
    if (history_dirty) write_store(store, persist::history_key, persist::write_history(*this), history_dirty, now_us);
}

}  // namespace slx
