#pragma once

// Builders of MP4 boxes for the MP4 reader's tests: small files crafted to
// show one rule or one fault each.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/media_types.hpp"
#include "demux/demuxer.hpp"
#include "testing/support.hpp"

namespace slx::mp4test {

using Bytes = std::vector<uint8_t>;

using test::be;
using test::cat;

inline Bytes u16(uint64_t v) { return be(v, 2); }
inline Bytes u32(uint64_t v) { return be(v, 4); }
inline Bytes u64(uint64_t v) { return be(v, 8); }
inline Bytes zeros(size_t n) { return Bytes(n, 0); }

inline Bytes chars(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes box(std::string_view type, const Bytes& payload) {
    return cat({u32(payload.size() + 8), chars(type), payload});
}

inline Bytes full_box(std::string_view type, uint8_t version, uint32_t flags, const Bytes& payload) {
    return box(type, cat({Bytes{version}, be(flags, 3), payload}));
}

inline Bytes ftyp() { return box("ftyp", cat({chars("isom"), u32(0)})); }

inline Bytes mvhd(uint32_t timescale, uint32_t duration) {
    return full_box("mvhd", 0, 0, cat({zeros(8), u32(timescale), u32(duration), zeros(80)}));
}

inline Bytes tkhd(uint32_t track_id) { return full_box("tkhd", 0, 0, cat({zeros(8), u32(track_id), zeros(68)})); }

inline Bytes mdhd(uint32_t timescale, uint32_t duration = 0, uint16_t language = 0x55C4) {
    return full_box("mdhd", 0, 0, cat({zeros(8), u32(timescale), u32(duration), u16(language), zeros(2)}));
}

inline Bytes hdlr(std::string_view handler) {
    return full_box("hdlr", 0, 0, cat({zeros(4), chars(handler), zeros(13)}));
}

// A sample entry of the given type with the fields of its kind and children.
inline Bytes sample_entry(std::string_view type, TrackKind kind, const Bytes& children = {}) {
    Bytes fields = zeros(8);
    if (kind == TrackKind::Video) fields = cat({fields, zeros(16), u16(320), u16(240), zeros(50)});
    if (kind == TrackKind::Audio) fields = cat({fields, u16(0), zeros(6), u16(2), zeros(6), u32(44100u << 16)});
    return box(type, cat({fields, children}));
}

inline Bytes stsd(const Bytes& entry) { return full_box("stsd", 0, 0, cat({u32(1), entry})); }

inline Bytes stsz(const std::vector<uint32_t>& sizes) {
    Bytes body = cat({u32(0), u32(sizes.size())});
    for (auto s : sizes) body = cat({body, u32(s)});
    return full_box("stsz", 0, 0, body);
}

inline Bytes stsz_constant(uint32_t size, uint32_t count) {
    return full_box("stsz", 0, 0, cat({u32(size), u32(count)}));
}

inline Bytes stco(const std::vector<uint64_t>& offsets) {
    Bytes body = u32(offsets.size());
    for (auto o : offsets) body = cat({body, u32(o)});
    return full_box("stco", 0, 0, body);
}

// Entries of (a, b) pairs: stts (count, delta), ctts (count, offset), stsc (first chunk, samples per chunk).
inline Bytes pair_table(std::string_view type, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    Bytes body = u32(entries.size());
    for (auto [a, b] : entries) body = cat({body, u32(a), u32(b), type == "stsc" ? u32(1) : Bytes{}});
    return full_box(type, 0, 0, body);
}

inline Bytes stss(const std::vector<uint32_t>& numbers) {
    Bytes body = u32(numbers.size());
    for (auto n : numbers) body = cat({body, u32(n)});
    return full_box("stss", 0, 0, body);
}

// An edit list of version 0 entries (segment duration, media time).
inline Bytes edts(const std::vector<std::pair<uint32_t, int32_t>>& entries) {
    Bytes body = u32(entries.size());
    for (auto [d, t] : entries) body = cat({body, u32(d), u32(static_cast<uint32_t>(t)), u32(0x10000)});
    return box("edts", full_box("elst", 0, 0, body));
}

struct TrakSpec {
    uint32_t id = 1;
    std::string_view handler = "soun";
    std::string_view entry = "mp4a";
    uint32_t timescale = 1000;
    Bytes stbl_tables = {};  // everything in "stbl" after "stsd"
    Bytes entry_children = {};
    Bytes before_mdia = {};  // "edts" and the like
    uint16_t language = 0x55C4;
};

inline Bytes trak(const TrakSpec& t) {
    const TrackKind kind = t.handler == "vide"   ? TrackKind::Video
                           : t.handler == "soun" ? TrackKind::Audio
                                                 : TrackKind::Subtitle;
    const Bytes stbl = box("stbl", cat({stsd(sample_entry(t.entry, kind, t.entry_children)), t.stbl_tables}));
    return box("trak", cat({tkhd(t.id), t.before_mdia,
                            box("mdia", cat({mdhd(t.timescale, 0, t.language), hdlr(t.handler), box("minf", stbl)}))}));
}

// A track whose "stbl" holds exactly `stbl_payload`.
inline Bytes trak_with_stbl(const Bytes& stbl_payload, std::string_view handler = "soun", uint32_t timescale = 1000) {
    return box(
        "trak",
        cat({tkhd(1), box("mdia", cat({mdhd(timescale), hdlr(handler), box("minf", box("stbl", stbl_payload))}))}));
}

// Sample tables of `count` samples of `size` bytes, one per chunk at the
// given offsets, each lasting `delta` ticks.
inline Bytes simple_tables(const std::vector<uint64_t>& offsets, uint32_t size, uint32_t delta) {
    return cat({pair_table("stts", {{static_cast<uint32_t>(offsets.size()), delta}}), pair_table("stsc", {{1, 1}}),
                stsz(std::vector<uint32_t>(offsets.size(), size)), stco(offsets)});
}

inline MediaResult<Demuxer> open_bytes(Bytes file) {
    return Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(std::move(file)), false);
}

}  // namespace slx::mp4test
