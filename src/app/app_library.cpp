// The App's questions to the media library and its loading. Paths, loudness
// and short library songs wait for the scan; these are the only places that
// will ask the library for them.

#include "app/app.hpp"
#include "app/library_items.hpp"
#include "host/storage_items.hpp"
#include "library/persist/index_file.hpp"

namespace slx {

std::optional<std::string> App::library_path(uint32_t) const { return std::nullopt; }

std::optional<LevelLoudness> App::library_loudness(const QueueEntry&) const { return std::nullopt; }

bool App::is_short_library_song(std::optional<int64_t>, bool) const { return false; }

uint64_t App::library_changes() const { return library.change_counter; }

void App::load_library(HostState& host) {
    StorageItemStore store(host.storage);
    const auto bytes = library_items::read(store, persist::index_key);
    if (!bytes) return;
    auto read = persist::read_index(*bytes);
    if (read) {
        library = std::move(*read);
    } else {
        library_items::keep_aside(store, persist::index_key);
    }
}

}  // namespace slx
