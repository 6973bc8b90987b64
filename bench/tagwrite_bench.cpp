// The tag writer on 200 MB files of each kind: a new title and a 500 KB cover.
// Beside it the save, read-back included, of a FLAC file behind an ID3 tag
// of 5,000 and 40,000 frames, whose values the comments take: the time grows
// with the frames, no faster.

#include <benchmark/benchmark.h>

#include "core/byte_append.hpp"
#include "tagwrite/ogg_impl.hpp"
#include "tagwrite/read_back.hpp"
#include "tagwrite/tag_edit.hpp"
#include "testing/core_support.hpp"
#include "testing/id3_builder.hpp"

namespace slx {
namespace {

constexpr size_t file_size = 200'000'000;

using Bytes = std::vector<uint8_t>;

// The fixture's first `head` bytes followed by filler up to the file size.
Bytes padded(const char* fixture, size_t head) {
    Bytes bytes = test::read_testdata(std::string("tagwrite/") + fixture);
    // Keeps at most head bytes, or the whole fixture when it is shorter; the next resize fills up
    // to file_size with 0x55, so head 1200 gives 1,200 fixture bytes and 199,998,800 filler bytes.
    bytes.resize(std::min(head, bytes.size()));
    bytes.resize(file_size, 0x55);
    return bytes;
}

// Walks the metadata blocks after the 4-byte stream marker. In each block header, the top bit of
// the first byte marks the last block, and the next three bytes give the body length, big-endian.
// A last block of length 34 at offset 4 returns 4 + 4 + 34 = 42, where the audio begins. The file
// must hold such a chain ending in a flagged block.
size_t flac_metadata_end(const Bytes& file) {
    size_t pos = 4;
    for (bool last = false; !last;) {
        last = file[pos] & 0x80;
        pos += 4 + (size_t{file[pos + 1]} << 16 | size_t{file[pos + 2]} << 8 | file[pos + 3]);
    }
    return pos;
}

// The fixture's header pages, then audio pages of 255 segments each.
Bytes ogg_file() {
    const Bytes fixture = test::read_testdata("tagwrite/vorbis.ogg");
    // The fixture's first two pages hold its headers.
    const ogg::OggPage first = *ogg::page_at(fixture, 0);
    const size_t headers_end = first.length + ogg::page_at(fixture, first.length)->length;
    Bytes out(fixture.begin(), fixture.begin() + static_cast<ptrdiff_t>(headers_end));
    // Each added page is 27 header bytes, 255 lacing bytes and 65,024 data bytes, 65,306 in all.
    // The loop overshoots file_size by less than one page, so this reserve covers it.
    out.reserve(file_size + 70000);
    // Sequence numbers go on from 2 after the two header pages, and the granule position grows by
    // 1,000 a page.
    for (uint32_t sequence = 2; out.size() < file_size; ++sequence) {
        const size_t start = out.size();
        append_le(out, 0x5367674F, 4);  // "OggS"
        out.insert(out.end(), {0, 0});
        append_le(out, sequence * 1000, 8);
        append_le(out, first.serial, 4);
        append_le(out, sequence, 4);
        // The CRC field is left zero here; store_crc computes it over the finished page and writes
        // it in.
        append_le(out, 0, 4);
        out.push_back(255);
        // Writes 254 lacing values of 255 plus a closing 254, so each page carries one whole
        // packet of 254 × 255 + 254 = 65,024 bytes.
        out.insert(out.end(), 254, 255);
        out.push_back(254);
        out.resize(out.size() + 255 * 254 + 254, static_cast<uint8_t>(sequence));
        ogg::store_crc(std::span(out).subspan(start));
    }
    return out;
}

// The same edit serves every format: a new title and a 500,000-byte cover whose first two bytes
// are the JPEG start marker and the rest 0x42.
TagEdit edit() {
    TagEdit e;
    e.title = Edit<std::string>::set("A new title for the benchmark");
    Bytes cover(500'000, 0x42);
    cover[0] = 0xFF;
    cover[1] = 0xD8;
    e.cover = Edit<CoverPicture>::set({"image/jpeg", std::move(cover)});
    return e;
}

// The edit is built once, outside the loop, so each iteration times only write_tags over the whole
// file; a failed write stops the benchmark with its error text.
void run(benchmark::State& state, TagFileKind kind, std::string_view name, const Bytes& file) {
    const TagEdit e = edit();
    for (auto _ : state) {
        auto out = tagwrite::write_tags(kind, name, file, e);
        if (!out) state.SkipWithError(tagwrite::error_text(out.error()).c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_WriteMp3(benchmark::State& state) {
    static const Bytes file = padded("tagged.mp3", 1200);
    run(state, TagFileKind::Id3, "tagged.mp3", file);
}

void BM_WriteFlac(benchmark::State& state) {
    static const Bytes file = [] {
        const Bytes fixture = test::read_testdata("tagwrite/pictures.flac");
        // Reads the fixture once to find where its metadata ends, then keeps it up to there and
        // replaces its audio with filler.
        return padded("pictures.flac", flac_metadata_end(fixture));
    }();
    run(state, TagFileKind::Flac, "pictures.flac", file);
}

void BM_WriteOgg(benchmark::State& state) {
    static const Bytes file = ogg_file();
    run(state, TagFileKind::Ogg, "vorbis.ogg", file);
}

void BM_WriteMp4(benchmark::State& state) {
    static const Bytes file = [] {
        // Fast start: "ftyp", "free", "moov", then an "mdat" grown to the file size.
        Bytes bytes = test::read_testdata("tagwrite/faststart.m4a");
        size_t pos = 0;
        // Steps through the top-level boxes by their 32-bit big-endian sizes until the box typed
        // mdat; pos then holds that box's offset.
        while (pos + 8 <= bytes.size()) {
            const size_t size =
                size_t{bytes[pos]} << 24 | size_t{bytes[pos + 1]} << 16 | size_t{bytes[pos + 2]} << 8 | bytes[pos + 3];
            if (std::string_view(reinterpret_cast<const char*>(&bytes[pos + 4]), 4) == "mdat") break;
            pos += size;
        }
        bytes.resize(file_size, 0x55);
        const size_t mdat_size = file_size - pos;
        // Rewrites the mdat size big-endian so the box runs to the end of the grown file;
        // 200,000,000 minus its offset fits the 32-bit field.
        for (size_t i = 0; i < 4; ++i) bytes[pos + i] = static_cast<uint8_t>(mdat_size >> (24 - 8 * i));
        return bytes;
    }();
    run(state, TagFileKind::Mp4, "faststart.m4a", file);
}

void BM_SaveFlacBehindId3Tag(benchmark::State& state, test::id3::ManyFrames kind) {
    // The frame count comes from the Arg, 5,000 or 40,000; the file is built before the loop, so
    // only the edit and its read-back are timed.
    const auto frames = static_cast<uint32_t>(state.range(0));
    const Bytes file = test::cat(
        {test::id3::tag(3, 0, test::id3::many_frames(kind, frames)), test::read_testdata("flac/noseek.flac")});
    TagEdit edit;
    edit.album = Edit<std::string>::set("New");
    for (auto _ : state) {
        auto out = tagwrite::edit_and_read_back(TagFileKind::Flac, "a.flac", file, edit, 0);
        if (!out) state.SkipWithError(out.error().c_str());
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_WriteMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFlac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMp4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveFlacBehindId3Tag, text_frames, test::id3::ManyFrames::Texts)
    ->Arg(5'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveFlacBehindId3Tag, lyrics, test::id3::ManyFrames::Lyrics)
    ->Arg(5'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveFlacBehindId3Tag, user_texts, test::id3::ManyFrames::UserTexts)
    ->Arg(5'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slx
