// Saving the library's stores. New covers are written first without a sync
// each and made durable by one sync of the data folder, then the index that
// names them and the videos; covers and posters nothing uses any more are
// removed only after the stores that no longer name them are. A crash at any point thus leaves an
// index whose covers are all stored.

#include "library/library.hpp"
#include "library/persist/index_file.hpp"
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

void Library::save_all(ItemStore& store, int64_t now_us) {
    if ((!index_dirty && !videos_dirty) || now_us < retry_at_us_) return;
    // The index and the videos are stored only once every cover and poster
    // they name is.
    bool saved = write_thumbs(store);
    if (saved && index_dirty) {
        const std::vector<uint8_t> bytes = persist::write_index(*this);
        saved = store.write(persist::index_key, bytes, ItemStore::Durability::Durable);
        if (!saved) index_dirty = true;
    }
    if (saved && videos_dirty) {
        const std::vector<uint8_t> bytes = videos::write_index(*this);
        saved = store.write(videos::index_key, bytes, ItemStore::Durability::Durable);
        if (!saved) videos_dirty = true;
    }
    if (!saved) {
        retry_at_us_ = now_us + retry_interval_us;
        return;
    }
    delete_forgotten_thumbs(store);
}

}  // namespace slx
