/*
 * Tests the MP4 tag writer on small files built in memory. Layout chooses the user data, whether
 * media comes before the movie box, the offset table width and the movie box header form, and
 * file() lays out ftyp, moov and mdat with chunk offsets that point at the three samples. Each
 * written file is read back through the demuxer to compare packets and title, so a wrong offset
 * shift shows up as wrong packet bytes. Other tests call build_ilst and shift_chunk_offsets
 * directly and check refusal messages for fragmented and damaged input.
 */
#include "tagwrite/mp4_impl.hpp"

#include <gtest/gtest.h>

#include "testing/mp4_boxes.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using namespace std::literals;
using namespace mp4test;

Bytes item(std::string_view type, uint32_t data_type, const Bytes& value) {
    // The data box holds the type code, four zero bytes, then the value.
    return box(type, box("data", cat({u32(data_type), u32(0), value})));
}
Bytes text(std::string_view type, std::string_view value) { return item(type, 1, chars(value)); }
// With full set, four zero bytes of version and flags come before the handler; without it the
// plain meta form is built.
Bytes meta(const Bytes& items, bool full = true) {
    return box("meta", cat({full ? zeros(4) : Bytes{}, hdlr("mdir"), box("ilst", items)}));
}

// Three 4-byte samples, matching the stsz sizes and the offsets base, base + 4 and base + 8.
const Bytes samples = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};

struct Layout {
    // The default title has 5 characters, so a new title of length n changes this item by n - 5
    // bytes.
    std::optional<Bytes> udta = box("udta", meta(text("\xA9nam", "Title")));
    bool mdat_first = false;
    bool co64 = false;
    // moov64 writes the movie box with size field 1 followed by a 64-bit size, a 16-byte header.
    bool moov64 = false;
    Bytes after = {};  // top-level boxes after "mdat"
};

Bytes offsets_box(const Layout& l, uint64_t base) {
    const std::vector<uint64_t> offsets{base, base + 4, base + 8};
    if (!l.co64) return stco(offsets);
    Bytes body = u32(offsets.size());
    for (const uint64_t o : offsets) body = cat({body, u64(o)});
    return full_box("co64", 0, 0, body);
}

Bytes moov(const Layout& l, uint64_t base) {
    const Bytes tables = cat({pair_table("stts", {{3, 1}}), pair_table("stsc", {{1, 1}}),
                              stsz(std::vector<uint32_t>(3, 4)), offsets_box(l, base)});
    const Bytes payload =
        cat({mvhd(1000, 3), trak_with_stbl(cat({stsd(sample_entry("mp4a", TrackKind::Audio)), tables})),
             l.udta.value_or(Bytes{})});
    if (l.moov64) return cat({u32(1), chars("moov"), u64(payload.size() + 16), payload});
    return box("moov", payload);
}

// Offsets point past the 8-byte mdat header. When moov comes first it is built once with base 0 to
// measure it; entries have fixed width, so the base does not change that size.
Bytes file(const Layout& l) {
    const Bytes head = ftyp();
    const Bytes mdat = box("mdat", samples);
    if (l.mdat_first) return cat({head, mdat, moov(l, head.size() + 8), l.after});
    const size_t moov_size = moov(l, 0).size();
    return cat({head, moov(l, head.size() + moov_size + 8), mdat, l.after});
}

Bytes write_mp4(const Bytes& in, const TagEdit& edit) {
    auto out = tagwrite::write_tags(TagFileKind::Mp4, "a.m4a", in, edit);
    // On failure the error text is printed and an empty result returned, so the following checks
    // fail instead of reading a missing value.
    EXPECT_TRUE(out) << (out ? "" : tagwrite::error_text(out.error()));
    return out ? *out : Bytes{};
}

// The packets our reader finds, and its tags.
std::vector<Bytes> packets_of(const Bytes& f) {
    auto demuxer = mp4test::open_bytes(f);
    EXPECT_TRUE(demuxer);
    if (!demuxer) return {};
    auto packets = test::read_all_packets(*demuxer);
    std::vector<Bytes> out;
    for (const auto& p : *packets) out.emplace_back(p.data.begin(), p.data.end());
    return out;
}

MediaTags tags_of(const Bytes& f) {
    auto demuxer = mp4test::open_bytes(f);
    return demuxer ? demuxer->tags() : MediaTags{};
}

std::vector<Bytes> sample_packets() { return {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}; }

TagEdit title(size_t length) {
    TagEdit edit;
    edit.title = Edit<std::string>::set(std::string(length, 't'));
    return edit;
}

// Returns f.size() when the text is absent, which callers use as the presence test.
size_t find(const Bytes& f, std::string_view what) {
    return static_cast<size_t>(std::search(f.begin(), f.end(), what.begin(), what.end()) - f.begin());
}

TEST(Mp4, SizeChangesAndOffsets) {
    const struct {
        Layout layout;
        size_t title_length;
        int64_t file_growth;
        bool free_box;
    } rows[] = {
        {{}, 6, 1, false},                                                                 // grown by 1: offsets move
        {{}, 3, -2, false},                                                                // shrunk by 2
        {{.udta = box("udta", meta(text("\xA9nam", std::string(25, 'x'))))}, 5, 0, true},  // 20 smaller: "free"
        {{.mdat_first = true}, 3000, 2995, false},  // media before the movie: nothing moves
        {{.co64 = true}, 3000, 2995, false},
        {{.moov64 = true}, 5, 0, true},  // the 64-bit header's 8 bytes become "free"
        {{.moov64 = true}, 13, 0, false},
    };
    // From the 5-character default, title 6 grows the file by 1 and title 3 shrinks it by 2 with
    // no free box, while cutting 25 characters to 5 keeps the size and leaves a free box. With
    // moov64, title 13 adds 8 bytes and the file still keeps its size.
    for (const auto& row : rows) {
        const Bytes in = file(row.layout);
        const Bytes out = write_mp4(in, title(row.title_length));
        EXPECT_EQ(static_cast<int64_t>(out.size()) - static_cast<int64_t>(in.size()), row.file_growth)
            << row.title_length;
        // Packets equal to the samples show every chunk offset still points at its sample.
        EXPECT_EQ(packets_of(out), sample_packets()) << row.title_length;
        EXPECT_EQ(tags_of(out).title, std::string(row.title_length, 't'));
        EXPECT_EQ(find(out, "free") < out.size(), row.free_box) << row.title_length;
    }
}

TEST(Mp4, ShrinkBy20LeavesAFreeBoxAndTheOffsets) {
    const Bytes in = file({.udta = box("udta", meta(text("\xA9nam", std::string(25, 'x'))))});
    const Bytes out = write_mp4(in, title(5));
    // The size is kept, so nothing moves and the stco box, 24 bytes from its type through three
    // entries, must be unchanged; the 20 freed bytes become size 20, free, and 12 zero bytes.
    ASSERT_EQ(out.size(), in.size());
    const size_t free_at = find(out, "free") - 4;
    EXPECT_EQ(Bytes(out.begin() + free_at, out.begin() + free_at + 20), cat({u32(20), chars("free"), zeros(12)}));
    EXPECT_EQ(Bytes(out.begin() + find(out, "stco"), out.begin() + find(out, "stco") + 24),
              Bytes(in.begin() + find(in, "stco"), in.begin() + find(in, "stco") + 24));
}

TEST(Mp4, NewUserDataAndMetaForms) {
    const Bytes without = write_mp4(file({.udta = std::nullopt}), title(2));
    // With no udta in the input, a new one ends the movie box right before the mdat, whose 8-byte
    // header and samples close the file.
    const size_t udta = find(without, "udta") - 4;
    EXPECT_EQ(Bytes(without.begin() + udta, without.end() - static_cast<ptrdiff_t>(8 + samples.size())),
              box("udta", box("meta", cat({zeros(4), mp4::hdlr_box(), box("ilst", text("\xA9nam", "tt"))}))));

    // A plain meta without version and flags stays plain.
    const Bytes plain = write_mp4(file({.udta = box("udta", meta(text("\xA9nam", "x"), false))}), title(2));
    const Bytes want = box("meta", cat({hdlr("mdir"), box("ilst", text("\xA9nam", "tt"))}));
    EXPECT_NE(std::search(plain.begin(), plain.end(), want.begin(), want.end()), plain.end());
}

TEST(Mp4, ItemList) {
    const std::vector<Bytes> old{text("\xA9gen", "Rock"),
                                 item("gnre", 0, u16(3)),
                                 item("trkn", 0, cat({u16(0), u16(3), u16(12), u16(0)})),
                                 item("----", 1, chars("custom")),
                                 text("\xA9lyr", "la la"),
                                 item("covr", 13, {0xFF, 0xD8}),
                                 item("covr", 14, {0x89})};
    const auto ilst = [&](const TagEdit& edit) {
        std::vector<mp4::ByteView> views(old.begin(), old.end());
        return mp4::build_ilst(views, edit);
    };
    TagEdit edit;
    edit.track_no = Edit<uint32_t>::set(4);
    edit.genre = Edit<std::string>::set("Jazz");
    // Setting genre drops both the old genre text item and gnre, and the new trkn keeps the old
    // total 12; untouched items keep their order and changed ones are appended.
    EXPECT_EQ(ilst(edit), cat({old[3], old[4], old[5], old[6], text("\xA9gen", "Jazz"),
                               item("trkn", 0, cat({u16(0), u16(4), u16(12), u16(0)}))}));
    edit = {};
    edit.disc_no = Edit<uint32_t>::set(70000);
    edit.year = Edit<int32_t>::set(-5);
    edit.cover = Edit<CoverPicture>::set({"image/png", {7}});
    // Disc 70000 is stored as 65535, a negative year adds no item, and a new cover replaces both
    // old covr items.
    EXPECT_EQ(ilst(edit), cat({old[0], old[1], old[2], old[3], old[4],
                               item("disk", 0, cat({u16(0), u16(65535), u16(0)})), item("covr", 14, {7})}));
    edit = {};
    edit.track_total = Edit<uint32_t>::clear();
    edit.track_no = Edit<uint32_t>::clear();
    edit.cover = Edit<CoverPicture>::clear();
    // Clearing track number and total removes trkn; clearing the cover removes every covr item.
    EXPECT_EQ(ilst(edit), cat({old[0], old[1], old[3], old[4]}));
}

TEST(Mp4, ChunkOffsetLimits) {
    const auto table = [](std::string_view type, uint64_t entry) {
        return box("stbl", full_box(type, 0, 0, cat({u32(1), type == "stco" ? u32(entry) : u64(entry)})));
    };
    Bytes near32 = table("stco", 0xFFFFFFF0);
    // 0xFFFFFFF0 + 0x10 needs 33 bits.
    EXPECT_EQ(mp4::shift_chunk_offsets(near32, 100, 0x10).error(),
              TagWriteError::cannot_edit("a chunk offset would not fit in 32 bits"));
    Bytes near64 = table("co64", UINT64_MAX - 3);
    EXPECT_EQ(mp4::shift_chunk_offsets(near64, 100, 4).error(),
              TagWriteError::cannot_edit("a chunk offset would not fit in 64 bits"));
    Bytes wide = table("co64", 0x100000000);
    ASSERT_TRUE(mp4::shift_chunk_offsets(wide, 100, 0x10));
    EXPECT_EQ(wide, table("co64", 0x100000010));
    Bytes below = table("stco", 99);
    // 99 is below the threshold 100, so even a shrink leaves it alone.
    ASSERT_TRUE(mp4::shift_chunk_offsets(below, 100, -3));
    EXPECT_EQ(below, table("stco", 99));

    // Nesting deeper than 8 levels is passed over.
    Bytes deep = table("stco", 200);
    // With nine trak levels the table is never reached, and the call still succeeds.
    for (int i = 0; i < 9; ++i) deep = box("trak", deep);
    const Bytes before = deep;
    ASSERT_TRUE(mp4::shift_chunk_offsets(deep, 100, 1));
    EXPECT_EQ(deep, before);

    // A count of 2 with no entries, box sizes 7 and 100, and an stco box too short to hold its
    // count.
    for (Bytes bad : {box("stbl", full_box("stco", 0, 0, u32(2))), cat({u32(7), chars("trak")}),
                      cat({u32(100), chars("trak")}), box("stbl", box("stco", u32(0)))}) {
        EXPECT_EQ(mp4::shift_chunk_offsets(bad, 0, 1).error().kind, TagWriteError::Kind::Damaged);
    }
}

TEST(Mp4, FragmentedFiles) {
    const auto tfhd = [](uint32_t flags) {
        // Bit 0 of the flags adds an 8-byte offset field to tfhd.
        return box("moof", box("traf", full_box("tfhd", 0, flags, cat({u32(1), flags & 1 ? u64(99) : Bytes{}}))));
    };
    const auto refused = [](const Layout& layout, size_t title_length) {
        auto out = tagwrite::write_tags(TagFileKind::Mp4, "a.m4a", file(layout), title(title_length));
        return out ? std::string_view("written") : out.error().message;
    };
    // Title 9 grows the file by 4, which is refused with mfra present; title 5 keeps the size and
    // is written.
    EXPECT_EQ(refused({.after = box("mfra", zeros(8))}, 9), "a fragmented file with a random access index");
    EXPECT_EQ(refused({.after = box("mfra", zeros(8))}, 5),
              "written");  // the same size
    EXPECT_EQ(refused({.after = tfhd(0x000001)}, 9), "a fragmented file with absolute data offsets");
    EXPECT_EQ(refused({.after = tfhd(0x020000)}, 9), "written");
    const Bytes with_sidx = [&] {
        Bytes f = file({.after = box("mdat", zeros(4))});
        const Bytes sidx = box("sidx", zeros(24));
        f.insert(f.begin() + static_cast<ptrdiff_t>(ftyp().size()), sidx.begin(), sidx.end());
        return f;
    }();
    EXPECT_EQ(tagwrite::write_tags(TagFileKind::Mp4, "a.m4a", with_sidx, title(9)).error().message,
              "a fragmented file with absolute data offsets");
}

TEST(Mp4, Refusals) {
    const auto damaged = [](std::string_view m) { return TagWriteError::damaged(m); };
    const Bytes good = file({});
    const struct {
        Bytes file;
        TagWriteError error;
    } rows[] = {
        {Bytes(good.begin(), good.end() - 1), damaged("a box does not fit in the file")},
        {cat({good, zeros(7)}), damaged("a box is cut short")},
        {cat({good, u32(1), chars("free"), u32(0)}), damaged("a box is cut short")},
        {cat({good, u32(1), chars("free"), u64(15)}), damaged("a box does not fit in the file")},
        {cat({good, u32(4), chars("free")}), damaged("a box does not fit in the file")},
        {box("moov", {}), damaged("not an MP4 file")},
        {ftyp(), damaged("no movie box")},
        {cat({good, box("moov", {})}), damaged("more than one movie box")},
        {file({.udta = box("udta", box("meta", Bytes{0, 0}))}), damaged("the meta box is cut short")},
        {file({.udta = box("udta", box("meta", cat({zeros(4), u32(99), chars("ilst")})))}),
         damaged("a box does not fit in the file")},
    };
    // A box one byte short, 7 trailing bytes, a 64-bit size cut off, sizes 15 and 4 below their
    // headers, moov with no ftyp, no moov, two moovs, a 2-byte meta, and an ilst claiming 99
    // bytes.
    for (const auto& row : rows)
        EXPECT_EQ(tagwrite::write_tags(TagFileKind::Mp4, "a.m4a", row.file, title(9)).error(), row.error)
            << row.error.message;
    // A box that runs to the end of the file counts as one.
    EXPECT_TRUE(
        tagwrite::write_tags(TagFileKind::Mp4, "a.m4a", cat({good, u32(0), chars("free"), zeros(5)}), title(9)));
    // Offsets past the end of a table.
    Layout broken;
    Bytes f = file(broken);
    // Byte 11 after the type is the low byte of the entry count, so the count becomes 9 while only
    // 3 entries (12 bytes) follow.
    f[find(f, "stco") + 11] = 9;
    EXPECT_EQ(tagwrite::write_tags(TagFileKind::Mp4, "a.m4a", f, title(9)).error(),
              damaged("a chunk offset table is cut short"));
}

}  // namespace
}  // namespace slx
