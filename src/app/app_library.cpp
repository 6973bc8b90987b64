// The App's questions to the media library. The library is not part of the
// application yet, so every id and entry is one it does not know; these are
// the only places that will ask it.

#include "app/app.hpp"

namespace slx {

std::optional<std::string> App::library_path(uint32_t) const { return std::nullopt; }

std::optional<LevelLoudness> App::library_loudness(const QueueEntry&) const { return std::nullopt; }

bool App::is_short_library_song(std::optional<int64_t>, bool) const { return false; }

uint64_t App::library_changes() const { return 0; }

}  // namespace slx
