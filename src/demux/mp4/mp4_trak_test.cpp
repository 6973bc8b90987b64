/*
 * Tests parse_trak and its helpers on track boxes built in memory with the mp4test builders.
 * parse_trak can end three ways, and each is covered: an error for a missing or short required
 * box, an empty optional for a dropped track, or a track whose TrackInfo is checked field by
 * field. Separate tests call codec_name, parse_esds, read_edit_list and language_code directly.
 */
#include "demux/mp4/mp4_trak.hpp"

#include <gtest/gtest.h>

#include "demux/mp4/mp4_sample_entry.hpp"
#include "testing/mp4_boxes.hpp"

namespace slx::mp4 {
namespace {

using namespace mp4test;

// Drops the 8-byte box header (32-bit size and four-character type), because parse_trak and
// read_edit_list take only a box's payload.
Bytes payload_of(const Bytes& box) { return Bytes(box.begin() + 8, box.end()); }

MediaResult<std::optional<Mp4Track>> parse(const TrakSpec& spec, uint32_t movie_timescale = 1000) {
    return parse_trak(payload_of(trak(spec)), movie_timescale, max_file_samples);
}

// Writes a descriptor as tag, one size byte, then body. The Descriptors test shows that a set top
// bit in a size byte means another size byte follows, so this form fits only bodies under 128
// bytes.
Bytes descriptor(uint8_t tag, const Bytes& body) { return cat({Bytes{tag, static_cast<uint8_t>(body.size())}, body}); }

// An esds payload: ES descriptor > decoder config (object type) > specific info.
Bytes esds_payload(uint8_t object_type, const Bytes& specific) {
    // The decoder config (tag 4) holds the object type, 12 zero bytes for its other fixed fields,
    // and then the specific info (tag 5) nested inside it.
    const Bytes config = descriptor(4, cat({Bytes{object_type}, zeros(12), descriptor(5, specific)}));
    // Four zero bytes come before the descriptors, and parse_esds needs them: two bytes alone fail
    // with eof below. The ES descriptor (tag 3) holds a 16-bit ES id, a flags byte of 0 so no
    // optional fields follow, the config, and an SL config (tag 6).
    return cat({zeros(4), descriptor(3, cat({u16(1), Bytes{0}, config, descriptor(6, {2})}))});
}

// In a video track the tkhd id reaches both the info and the sample index. The avcC body becomes
// the extradata unchanged, and the mdhd timescale of 90000 becomes a time base of 1/90000.
TEST(Mp4Trak, ReadsTheTrackDescription) {
    auto track = parse(
        {.id = 7, .handler = "vide", .entry = "avc1", .timescale = 90000, .entry_children = box("avcC", {1, 2, 3})});
    ASSERT_TRUE(track && *track);
    const TrackInfo& info = (*track)->info;
    EXPECT_EQ(info.id, 7u);
    EXPECT_EQ((*track)->index.track_id, 7u);
    EXPECT_EQ(info.kind, TrackKind::Video);
    EXPECT_EQ(info.codec, "h264");
    EXPECT_EQ(info.extradata, (Bytes{1, 2, 3}));
    EXPECT_EQ(info.time_base, (TimeBase{1, 90000}));
    EXPECT_EQ(info.video, (VideoSize{320, 240}));
    EXPECT_FALSE(info.audio);
    EXPECT_FALSE(info.duration);  // no samples, no durations anywhere
}

// Only the language is set, so the rest of the spec keeps its defaults. A packed code that gives
// no usable language, and zero, both leave the language empty.
TEST(Mp4Trak, Language) {
    const struct {
        uint16_t packed;
        std::optional<std::string> language;
    } cases[] = {{0x15C7, "eng"}, {0x55C4, std::nullopt}, {0, std::nullopt}};
    for (const auto& c : cases) {
        auto track = parse({.language = c.packed});
        ASSERT_TRUE(track && *track);
        EXPECT_EQ((*track)->info.language, c.language) << c.packed;
    }
}

// A dropped track comes back as a successful result holding no track, not as an error. This covers
// hint and meta handlers and an stsd whose entry count is zero.
TEST(Mp4Trak, DroppedTracks) {
    for (const char* handler : {"hint", "meta"}) {
        auto track = parse({.handler = handler});
        ASSERT_TRUE(track) << handler;
        EXPECT_FALSE(*track) << handler;
    }
    const Bytes no_entries = trak_with_stbl(full_box("stsd", 0, 0, u32(0)));
    auto track = parse_trak(payload_of(no_entries), 1000, max_file_samples);
    ASSERT_TRUE(track);
    EXPECT_FALSE(*track);
}

TEST(Mp4Trak, SubtitleHandlers) {
    for (const char* handler : {"sbtl", "subt", "text", "clcp"}) {
        auto track = parse({.handler = handler, .entry = "tx3g"});
        ASSERT_TRUE(track && *track) << handler;
        EXPECT_EQ((*track)->info.kind, TrackKind::Subtitle);
        EXPECT_EQ((*track)->info.codec, "mov_text");
    }
}

// Each case leaves out or shortens one box, and the expected error shows which check fires first.
// The short tkhd and short hdlr cases also lack minf, yet they fail with eof, so those headers are
// read before minf is looked for.
TEST(Mp4Trak, MissingBoxes) {
    const Bytes stbl = box("stbl", stsd(sample_entry("mp4a", TrackKind::Audio)));
    const auto mdia = [](const Bytes& children) { return box("mdia", children); };
    const struct {
        const char* name;
        Bytes trak;
        MediaError error;
    } cases[] = {
        {"tkhd", box("trak", mdia(cat({mdhd(1000), hdlr("soun"), box("minf", stbl)}))),
         MediaError::invalid("trak without tkhd")},
        {"mdia", box("trak", tkhd(1)), MediaError::invalid("trak without mdia")},
        {"mdhd", box("trak", cat({tkhd(1), mdia(cat({hdlr("soun"), box("minf", stbl)}))})),
         MediaError::invalid("mdia without mdhd")},
        {"hdlr", box("trak", cat({tkhd(1), mdia(cat({mdhd(1000), box("minf", stbl)}))})),
         MediaError::invalid("mdia without hdlr")},
        {"minf", box("trak", cat({tkhd(1), mdia(cat({mdhd(1000), hdlr("soun")}))})),
         MediaError::invalid("mdia without minf")},
        {"stbl", box("trak", cat({tkhd(1), mdia(cat({mdhd(1000), hdlr("soun"), box("minf", {})}))})),
         MediaError::invalid("minf without stbl")},
        {"stsd", box("trak", cat({tkhd(1), mdia(cat({mdhd(1000), hdlr("soun"), box("minf", box("stbl", {}))}))})),
         MediaError::invalid("stbl without stsd")},
        {"zero timescale", box("trak", cat({tkhd(1), mdia(cat({mdhd(0), hdlr("soun"), box("minf", stbl)}))})),
         MediaError::invalid("zero media timescale")},
        {"short tkhd", box("trak", cat({full_box("tkhd", 0, 0, zeros(8)), mdia(cat({mdhd(1000), hdlr("soun")}))})),
         MediaError::eof()},
        {"short hdlr", box("trak", cat({tkhd(1), mdia(cat({mdhd(1000), full_box("hdlr", 0, 0, zeros(4))}))})),
         MediaError::eof()},
        {"short video entry", trak_with_stbl(stsd(box("avc1", zeros(40))), "vide"), MediaError::eof()},
    };
    for (const auto& c : cases) {
        auto track = parse_trak(payload_of(c.trak), 1000, max_file_samples);
        ASSERT_FALSE(track) << c.name;
        EXPECT_EQ(track.error(), c.error) << c.name;
    }
}

// Version 1 boxes widen the time fields to 64 bits, which is what the 16 leading zero bytes are.
// mdhd1 stores 96000 units at 48000 per second, two seconds, so both versions must give id 9 and
// 2,000,000 microseconds.
TEST(Mp4Trak, Version1HeadersMatchVersion0) {
    const Bytes tkhd1 = full_box("tkhd", 1, 0, cat({zeros(16), u32(9), zeros(80)}));
    const Bytes mdhd1 = full_box("mdhd", 1, 0, cat({zeros(16), u32(48000), u64(96000), u16(0x55C4), zeros(2)}));
    const Bytes tkhd0 = tkhd(9);
    const Bytes mdhd0 = mdhd(48000, 96000);
    auto make = [](const Bytes& t, const Bytes& m) {
        const Bytes stbl = box("stbl", stsd(sample_entry("mp4a", TrackKind::Audio)));
        return parse_trak(payload_of(box("trak", cat({t, box("mdia", cat({m, hdlr("soun"), box("minf", stbl)}))}))),
                          1000, max_file_samples);
    };
    auto v1 = make(tkhd1, mdhd1);
    auto v0 = make(tkhd0, mdhd0);
    ASSERT_TRUE(v1 && *v1 && v0 && *v0);
    EXPECT_EQ((*v1)->info.id, 9u);
    EXPECT_EQ((*v1)->info.duration, 2'000'000);
    EXPECT_EQ((*v1)->info.time_base, (TimeBase{1, 48000}));
    EXPECT_EQ((*v1)->info.id, (*v0)->info.id);
    EXPECT_EQ((*v1)->info.duration, (*v0)->info.duration);
}

// The audio entry is laid out as 8 reserved and data-reference bytes, the 16-bit version, 6 bytes
// of revision and vendor, channel count 6, then 6 bytes of sample size, compression id and packet
// size. After that comes the rate in 16.16 fixed point. Version 1 adds 16 bytes and version 2 adds
// 36 before the children.
TEST(Mp4Trak, AudioEntryVersionsKeepTheVersion0Fields) {
    for (uint16_t version : {0, 1, 2}) {
        const Bytes extension = version == 1 ? zeros(16) : version == 2 ? zeros(36) : Bytes{};
        const Bytes entry = box("mp4a", cat({zeros(8), u16(version), zeros(6), u16(6), zeros(6), u32(48000u << 16),
                                             extension, box("dOps", {9, 9})}));
        auto track = parse_trak(payload_of(trak_with_stbl(stsd(entry), "soun", 48000)), 1000, max_file_samples);
        ASSERT_TRUE(track && *track) << version;
        EXPECT_EQ((*track)->info.audio, (AudioParams{48000, 6})) << version;
        // The children after the extension are found only when it was skipped.
        EXPECT_EQ((*track)->info.extradata, (Bytes{9, 9})) << version;
    }
}

// A later codec-data box replaces an earlier one. A video entry keeps the codec name of its type
// whatever box supplies the data. The esds object type names mp4a entries, and an unknown type
// becomes mp4a- plus its hex. A child with an impossible size (3) discards the codec data from all
// the children.
TEST(Mp4Trak, CodecDataAndEsds) {
    const struct {
        const char* name;
        const char* entry;
        Bytes children;
        std::string codec;
        Bytes extradata;
    } cases[] = {
        {"aac", "mp4a", full_box("esds", 0, 0, esds_payload(0x40, {0x12, 0x10})), "aac", {0x12, 0x10}},
        {"mp3", "mp4a", full_box("esds", 0, 0, esds_payload(0x6B, {})), "mp3", {}},
        {"unknown object type", "mp4a", full_box("esds", 0, 0, esds_payload(0xA5, {7})), "mp4a-a5", {7}},
        {"mp4a without esds", "mp4a", {}, "mp4a", {}},
        {"esds replaces avcC",
         "avc1",
         cat({box("avcC", {1}), full_box("esds", 0, 0, esds_payload(0x20, {5}))}),
         "h264",
         {5}},
        {"avcC wins over an earlier hvcC", "hvc1", cat({box("hvcC", {2}), box("avcC", {1})}), "hevc", {1}},
        {"broken children give no codec data", "avc1", cat({box("avcC", {1}), u32(3), chars("junk")}), "h264", {}},
    };
    for (const auto& c : cases) {
        auto track = parse({.entry = c.entry, .entry_children = c.children});
        ASSERT_TRUE(track && *track) << c.name;
        EXPECT_EQ((*track)->info.codec, c.codec) << c.name;
        EXPECT_EQ((*track)->info.extradata, c.extradata) << c.name;
    }
}

// Sample entry types map to codec names. An unmapped type falls back to the type itself in lower
// case, and the last case shows a byte outside ASCII being replaced in that fallback.
TEST(Mp4Trak, CodecNames) {
    const struct {
        const char* type;
        const char* codec;
    } cases[] = {
        {"Opus", "opus"},
        {"ac-3", "ac3"},
        {"alac", "alac"},
        {"av01", "av1"},
        {"avc1", "h264"},
        {"avc3", "h264"},
        {"ec-3", "eac3"},
        {"fLaC", "flac"},
        {"hev1", "hevc"},
        {"hvc1", "hevc"},
        {"mp4v", "mpeg4"},
        {"tx3g", "mov_text"},
        {"vp08", "vp8"},
        {"vp09", "vp9"},
        {"wvtt", "webvtt"},
        {"lpcm", "lpcm"},
        {"MJPG", "mjpg"},
        {"ab\xFF"
         "C",
         "ab\xEF\xBF\xBD"
         "c"},
    };
    for (const auto& c : cases) {
        const auto* t = reinterpret_cast<const uint8_t*>(c.type);
        // Packs the four characters big-endian, the order in which a box type is stored.
        const uint32_t type = uint32_t{t[0]} << 24 | uint32_t{t[1]} << 16 | uint32_t{t[2]} << 8 | t[3];
        EXPECT_EQ(codec_name(type), c.codec) << c.type;
    }
}

// A flags byte of 0xE0 sets all three optional ES fields: depends-on id, URL with its length byte,
// and OCR id. All three must be skipped to reach the config. Size bytes carry 7 bits each, so 0x80
// 0x80 0x80 0x02 is 2. Without a config the object type is 0, and an oversized specific info is
// cut to the bytes left.
TEST(Mp4Esds, Descriptors) {
    const Bytes config = descriptor(4, cat({Bytes{0x40}, zeros(12), descriptor(5, {1, 2})}));
    const struct {
        const char* name;
        Bytes payload;
        MediaResult<std::pair<uint8_t, Bytes>> result;
    } cases[] = {
        {"optional ES fields are skipped",
         cat({zeros(4), descriptor(3, cat({u16(1), Bytes{0xE0}, u16(0), Bytes{3, 'a', 'b', 'c'}, u16(0), config}))}),
         std::pair<uint8_t, Bytes>{0x40, {1, 2}}},
        {"sizes of several bytes", cat({zeros(4), Bytes{5, 0x80, 0x80, 0x80, 0x02, 8, 9}}),
         std::pair<uint8_t, Bytes>{0, {8, 9}}},
        {"specific info before the config", cat({zeros(4), descriptor(5, {4}), config}),
         std::pair<uint8_t, Bytes>{0, {4}}},
        {"specific info cut to what is left", cat({zeros(4), Bytes{5, 10, 1, 2}}),
         std::pair<uint8_t, Bytes>{0, {1, 2}}},
        {"no specific info", cat({zeros(4), descriptor(6, {1})}), std::pair<uint8_t, Bytes>{0, {}}},
        {"config cut short", cat({zeros(4), Bytes{4, 13, 0x40, 0}}), fail_eof()},
        {"version cut short", Bytes{0, 0}, fail_eof()},
        {"size bytes cut short", cat({zeros(4), Bytes{3, 0x80}}), fail_eof()},
    };
    for (const auto& c : cases) {
        auto info = parse_esds(c.payload);
        auto got = info ? MediaResult<std::pair<uint8_t, Bytes>>(std::pair{info->object_type, info->decoder_specific})
                        : std::unexpected(info.error());
        EXPECT_EQ(got, c.result) << c.name;
    }
}

// Edits are read with a media timescale of 48000. An empty edit (media time -1) adds its length in
// media units to the shift: 1000 at movie timescale 1000 is 48000. The first real edit subtracts
// its media time and sets the duration to the empty total plus its own length, so 48000 + 24000 =
// 72000.
TEST(Mp4EditList, ShiftAndDuration) {
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, int32_t>> entries;
        uint32_t movie_timescale;
        int64_t shift;
        std::optional<int64_t> duration;
    } cases[] = {
        {"one second of empty edit, then the media", {{1000, -1}, {500, 0}}, 1000, 48000, 72000},
        {"priming cut from the front", {{1000, 1024}}, 1000, -1024, 48000},
        {"only empty edits", {{1000, -1}, {1000, -1}}, 1000, 96000, std::nullopt},
        {"no movie timescale", {{1000, -1}, {500, 0}}, 0, 0, std::nullopt},
        {"zero segment duration", {{0, 512}}, 1000, -512, std::nullopt},
        {"later entries are not read", {{1000, 1024}, {1000, 5}}, 1000, -1024, 48000},
        {"no entries", {}, 1000, 0, std::nullopt},
        {"empty total equal to the media time", {{1000, -1}, {1000, 48000}}, 1000, 0, 96000},
    };
    for (const auto& c : cases) {
        const Bytes box = edts(c.entries);
        auto edit = read_edit_list(payload_of(box), c.movie_timescale, 48000);
        ASSERT_TRUE(edit) << c.name;
        EXPECT_EQ(edit->shift, c.shift) << c.name;
        EXPECT_EQ(edit->duration, c.duration) << c.name;
    }
}

TEST(Mp4EditList, Version1AndDamage) {
    // Version 1 entries use 64-bit segment durations and media times, and all ones means empty.
    // With both timescales at 1000, the empty 2000 and the edit at media time 100 give a shift of
    // 1900 and a duration of 2000 + 1000.
    const Bytes v1 =
        box("edts", full_box("elst", 1, 0, cat({u32(2), u64(2000), u64(~0ull), u32(0), u64(1000), u64(100), u32(0)})));
    auto edit = read_edit_list(payload_of(v1), 1000, 1000);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->shift, 2000 - 100);
    EXPECT_EQ(edit->duration, 3000);

    // The count promises two entries but only part of one is present, and that fails rather than
    // using what was read.
    const Bytes cut = box("edts", full_box("elst", 0, 0, cat({u32(2), u32(1000), u32(0)})));
    EXPECT_EQ(read_edit_list(payload_of(cut), 1000, 1000).error(), MediaError::eof());
    // A huge segment saturates instead of overflowing.
    const Bytes huge = box("edts", full_box("elst", 1, 0, cat({u32(1), u64(~0ull), u64(0), u32(0)})));
    EXPECT_EQ(read_edit_list(payload_of(huge), 1, 4'000'000'000u)->duration, INT64_MAX);
}

// The duration prefers the edit list, then the mdhd duration, then the sum of the sample
// durations. Here that is 250 ms of edit, 5000 units at timescale 1000 (five seconds), or 600 ms
// of samples when mdhd says 0.
TEST(Mp4Trak, DurationSources) {
    const Bytes tables = simple_tables({100, 200}, 10, 300);
    const struct {
        const char* name;
        Bytes edit;
        uint32_t mdhd_duration;
        std::optional<int64_t> duration;
    } cases[] = {
        {"edit list", edts({{250, 0}}), 5000, 250'000},
        {"media header", {}, 5000, 5'000'000},
        {"sum of samples", {}, 0, 600'000},
    };
    for (const auto& c : cases) {
        const Bytes stbl = box("stbl", cat({stsd(sample_entry("mp4a", TrackKind::Audio)), tables}));
        const Bytes t = box(
            "trak",
            cat({tkhd(1), c.edit, box("mdia", cat({mdhd(1000, c.mdhd_duration), hdlr("soun"), box("minf", stbl)}))}));
        auto track = parse_trak(payload_of(t), 1000, max_file_samples);
        ASSERT_TRUE(track && *track) << c.name;
        EXPECT_EQ((*track)->info.duration, c.duration) << c.name;
    }
}

TEST(Mp4Trak, LanguageCode) {
    EXPECT_EQ(mp4::language_code(0x15C7), "eng");
    EXPECT_EQ(mp4::language_code(0x55C4), std::nullopt);
    EXPECT_EQ(mp4::language_code(0x0000), std::nullopt);
    EXPECT_EQ(mp4::language_code(0x7FFF), std::nullopt);
}

}  // namespace
}  // namespace slx::mp4
