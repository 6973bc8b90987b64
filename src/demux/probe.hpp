#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace slx {

enum class ContainerKind : uint8_t {
    Mp4 = 0,
    Matroska = 1,
    Mpeg = 2,
    Flac = 3,
    Ogg = 4,
    Wav = 5,
    Adts = 6,
    Unrecognised = 255,
};

// Lower-case name of the container: "mp4", "matroska", "mpeg" ...
std::string_view to_string(ContainerKind kind);

namespace demux {

inline constexpr size_t probe_size = 12;

// Identifies the container from up to 12 leading bytes.
ContainerKind probe(std::span<const uint8_t> head);

}  // namespace demux
}  // namespace slx
