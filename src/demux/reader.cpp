/*
 * Default subtitle_window: answers an empty list for readers that keep no subtitles.
 */
#include "demux/reader.hpp"

namespace slx {

MediaResult<std::vector<Packet>> ContainerReader::subtitle_window(std::span<const uint32_t>, int64_t, int64_t) {
    return std::vector<Packet>{};
}

}  // namespace slx
