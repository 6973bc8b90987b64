// The App's questions to the media library and its loading. Paths, loudness
// and short library songs wait for the scan; these are the only places that
// will ask the library for them.

#include <cstdio>
#include <utility>

#include "app/app.hpp"
#include "app/library_items.hpp"
#include "app/library_scan_text.hpp"
#include "host/file_source.hpp"
#include "host/storage.hpp"
#include "host/storage_items.hpp"
#include "host/walk.hpp"
#include "library/persist/index_file.hpp"
#include "library/scan/scan.hpp"
#include "library/videos/videos.hpp"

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
    // Videos need the index's folders; a file that does not read leaves
    // them empty, and the next scan finds them again.
    if (const auto videos = storage::read(host.storage, videos::index_key)) {
        (void)videos::read_index(library, *videos);
    }
}

void App::library_scan_step(HostState& host) {
    constexpr int64_t scan_budget_us = 4'000;
    constexpr int64_t unreadable_message_us = 2'900'000;

    const scan::Opener open = [](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, std::string> {
        auto source = source::open_file(path);
        if (!source) return std::unexpected(source.error());
        return std::unique_ptr<MediaSource>(std::move(*source));
    };
    const auto summary = scan::step(
        library, library_work, open, [&host] { return host.now_us(); }, scan_budget_us);
    for (const std::string& line : std::exchange(library_work.refused, {})) {
        std::fprintf(stderr, "solvane: %s\n", line.c_str());
    }
    if (!summary) return;
    // Queued library tracks whose files moved play from where they are now.
    for (auto& [entry, path] : library::queue_path_updates(library, playback().queue.entries())) {
        playback().queue.set_path(entry, std::move(path));
    }
    StorageItemStore store(host.storage);
    const int64_t now = host.now_us();
    library.save_all(store, now);
    show_message(library_text::scan_ended(*summary), now);
    if (auto unreadable = library_text::unreadable(*summary)) {
        show_message(std::move(*unreadable), now);
        ui.toast_expiry = now + unreadable_message_us;
    }
}

}  // namespace slx
