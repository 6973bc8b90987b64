/*
 * Builds Matroska byte strings for tests by hand. Each helper returns a whole element (ID, size,
 * payload), and the larger helpers nest the smaller ones, so a test composes file(cat({info(),
 * tracks({...}), cluster(...)})) and hands the bytes to open. The size encoding is written here
 * rather than taken from the reader, so a test can also make shapes the reader must cope with,
 * such as open-ended sizes or hand-made block bodies. read_all then drains a reader into a vector.
 */
#pragma once

// Test-only builders for Matroska bytes: elements, blocks and small files.

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "demux/io.hpp"
#include "demux/media_source.hpp"
#include "demux/mkv/mkv.hpp"
#include "testing/support.hpp"

namespace slx::mkv::build {

using Bytes = std::vector<uint8_t>;

using test::cat;

// Writes the ID's bytes from the most significant one and drops only leading zero bytes, since an
// EBML ID carries its own length marker; an ID of 0 yields no bytes.
inline Bytes id_bytes(uint32_t id) {
    Bytes out;
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0) out.push_back(static_cast<uint8_t>(id >> shift));
    return out;
}

// The shortest vint for `value` (never the all-ones form).
inline Bytes vint(uint64_t value) {
    // Grows the length while the value would fill every data bit of that length, because all ones
    // reads as an unknown size. For example, 126 fits in one byte as 0xFE, while 127 takes two
    // bytes: 0x40 0x7F.
    unsigned len = 1;
    while (len < 8 && value >= (uint64_t{1} << (7 * len)) - 1) ++len;
    Bytes out(len);
    for (unsigned i = 0; i < len; ++i) out[len - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    // The marker bit sits len − 1 places below the top of the first byte, above the value's
    // big-endian bytes.
    out[0] |= static_cast<uint8_t>(0x80 >> (len - 1));
    return out;
}

inline Bytes el(uint32_t id, const Bytes& payload) { return cat({id_bytes(id), vint(payload.size()), payload}); }
// An element of open-ended size.
inline Bytes el_open(uint32_t id, const Bytes& payload) { return cat({id_bytes(id), {0xFF}, payload}); }

// Big-endian with leading zero bytes dropped, but always at least one byte: 0 gives 00, and the
// default timestamp scale of 1000000 gives 0F 42 40.
inline Bytes uint_el(uint32_t id, uint64_t value) {
    Bytes payload;
    for (int shift = 56; shift >= 0; shift -= 8)
        if (!payload.empty() || (value >> shift) != 0 || shift == 0)
            payload.push_back(static_cast<uint8_t>(value >> shift));
    return el(id, payload);
}

inline Bytes str_el(uint32_t id, std::string_view text) { return el(id, Bytes(text.begin(), text.end())); }

// The double's bits are stored big-endian in eight bytes.
inline Bytes float_el(uint32_t id, double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    Bytes payload(8);
    for (int i = 0; i < 8; ++i) payload[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return el(id, payload);
}

inline Bytes ebml_header(std::string_view doc_type = "matroska") {
    return el(id::ebml, str_el(id::doc_type, doc_type));
}

inline Bytes info(uint64_t timestamp_scale = 1000000) {
    return el(id::info, uint_el(id::timestamp_scale, timestamp_scale));
}

inline Bytes track(uint64_t number, uint64_t type, std::string_view codec, const Bytes& extra = {}) {
    return el(id::track_entry, cat({uint_el(id::track_number, number), uint_el(id::track_type, type),
                                    str_el(id::codec_id, codec), extra}));
}

inline Bytes tracks(std::initializer_list<Bytes> entries) { return el(id::tracks, cat(entries)); }

// Track number, relative timestamp, flags and the rest as they stand.
inline Bytes block_body(uint64_t track, int16_t relative, uint8_t flags, const Bytes& rest) {
    // The relative time is stored as 16-bit two's complement, big-endian, so −1 becomes FF FF.
    const auto rel = static_cast<uint16_t>(relative);
    return cat({vint(track), {static_cast<uint8_t>(rel >> 8), static_cast<uint8_t>(rel), flags}, rest});
}

inline Bytes simple_block(uint64_t track, int16_t relative, bool key, const Bytes& data) {
    // Flag 0x80 is the only flag set, and only for key blocks.
    return el(id::simple_block, block_body(track, relative, key ? 0x80 : 0x00, data));
}

inline Bytes cluster(uint64_t timestamp, const Bytes& children) {
    // The cluster's timestamp element goes before its children.
    return el(id::cluster, cat({uint_el(id::timestamp, timestamp), children}));
}

inline Bytes file(const Bytes& segment_payload) { return cat({ebml_header(), el(id::segment, segment_payload)}); }

inline Bytes filled(size_t n, uint8_t value) { return Bytes(n, value); }

// The reader itself, so that a test can look at its cluster index.
inline MediaResult<std::unique_ptr<MkvDemuxer>> open(Bytes bytes) {
    auto reader =
        MkvDemuxer::open(SourceReader(std::make_unique<MemorySource>(std::make_shared<const Bytes>(std::move(bytes)))));
    if (!reader) return std::unexpected(std::move(reader.error()));
    // The owning pointer is released and re-wrapped as MkvDemuxer so a test can reach its cluster
    // index; the cast takes the object from MkvDemuxer::open to be an MkvDemuxer.
    return std::unique_ptr<MkvDemuxer>(static_cast<MkvDemuxer*>(reader->release()));
}

// Every packet to the end of the stream; stops at the first error.
inline std::vector<Packet> read_all(ContainerReader& d) {
    std::vector<Packet> out;
    for (;;) {
        auto p = d.read_packet();
        // An error and the end of the stream both end the loop, so the caller sees only the
        // packets read before either one.
        if (!p || !*p) return out;
        out.push_back(std::move(**p));
    }
}

}  // namespace slx::mkv::build
