#pragma once

// Finding the audio stream of an Ogg file and reading its codec headers.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/tags.hpp"
#include "demux/flac/flac_frame.hpp"
#include "demux/ogg/ogg_page.hpp"

namespace slx {

enum class OggCodecKind : uint8_t { Vorbis = 1, Opus = 2, Flac = 3 };

struct OggStreamHeaders {
    std::vector<std::vector<uint8_t>> packets;
    uint64_t data_start = 0;  // where the stream's audio pages begin
    uint32_t serial = 0;
    OggCodecKind kind = OggCodecKind::Vorbis;
};

struct VorbisTiming {
    std::vector<uint8_t> block_flags;  // one per mode, 1 to 64 modes
    std::optional<uint32_t> previous_block_size;
    uint32_t block_size0 = 0;
    uint32_t block_size1 = 0;
    uint32_t mode_bits = 0;
};

struct OpusTiming {
    uint64_t pre_skip = 0;  // samples at 48 kHz
};

using OggCodecState = std::variant<VorbisTiming, OpusTiming, FlacBlocking>;

struct OggCodecSetup {
    std::vector<uint8_t> codec_data;  // the track's extradata
    OggCodecState state;
    std::string codec;
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
};

namespace ogg {

// Searches from `start` for the first logical stream whose first packet is a
// Vorbis, Opus or FLAC identification header and collects its header
// packets. With `seen_serials`, the serial numbers of first pages met on the
// way are recorded there. Nullopt when no such stream starts within 4096 pages.
// With `idle_budget`, each page read that gives the stream none of its
// headers uses up one unit, and the search gives up when none is left: the
// searches that share a budget pass over at most that many pages together.
MediaResult<std::optional<OggStreamHeaders>> find_stream(OggPageSource& source, uint64_t start,
                                                         std::vector<uint32_t>* seen_serials,
                                                         size_t* idle_budget = nullptr);

// Whether the page begins a logical stream with a Vorbis, Opus or FLAC
// identification header.
bool starts_codec(const OggPage& page);

// The codec configuration from the header packets; comment and picture
// headers fill `tags`.
MediaResult<OggCodecSetup> codec_setup(OggCodecKind kind, const std::vector<std::vector<uint8_t>>& headers,
                                       MediaTags& tags);

// The block flag of every mode in a Vorbis setup header, located backwards
// from its framing bit.
MediaResult<std::vector<uint8_t>> vorbis_mode_flags(std::span<const uint8_t> setup);

// Pre-skip of an Opus stream, 0 for the other codecs.
uint64_t pre_skip(const OggCodecState& state);

}  // namespace ogg
}  // namespace slx
