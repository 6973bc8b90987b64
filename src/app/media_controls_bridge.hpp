#pragma once

// What the App last sent to the desktop's media controls, so that each frame
// sends only what changed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/tags.hpp"
#include "host/media_controls.hpp"
#include "player/session_shared.hpp"

namespace slx {

// The item's metadata as published.
struct PublishedMetadata {
    enum class Kind : uint8_t { None, Nothing, Item };
    Kind kind = Kind::None;  // None: never sent; Nothing: no session
    std::optional<int64_t> duration;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<CoverPicture> cover;
    bool has_video = false;
    bool operator==(const PublishedMetadata&) const = default;
};

// What the metadata was last built from: the item's shared record, its
// readiness and duration and the media's name.
struct MetadataSource {
    std::weak_ptr<const SessionShared> item;
    bool ready = false;
    std::optional<int64_t> duration;
    std::string media_name;
};

struct PublishedPlayback {
    PlaybackRecord record;
    int64_t sent_at = 0;  // host time, µs
};

struct PublishedMedia {
    PublishedMetadata metadata;
    std::optional<MetadataSource> source;
    std::optional<float> volume;
    std::optional<PublishedPlayback> playback;  // none: never sent, or new metadata since
};

namespace media_controls {

// The title published for a file without a title tag: its name without an
// extension of at most five characters after a dot that is not the first.
std::string title_from_name(const std::string& name);

}  // namespace media_controls
}  // namespace slx
