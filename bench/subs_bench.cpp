// Subtitle reading: side files of 50,000 cues, cue lookup and insertion on
// full tracks, and PGS display sets of a two-hour film. bench/subs_files.sh
// writes the same SubRip and ASS files and times ffmpeg reading them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <string>

#include "subs/ass_events.hpp"
#include "subs/pgs_test_impl.hpp"
#include "subs/picture_cache.hpp"
#include "subs/side_file.hpp"
#include "subs/track.hpp"

namespace {

using namespace slx;
namespace seg = test::pgs;

constexpr int file_cues = 50'000;

std::string clock(int64_t ms, char sep, bool centis) {
    char buf[32];
    const int64_t s = ms / 1000;
    if (centis)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld%c%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60), sep,
                      static_cast<long long>(ms % 1000 / 10));
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60), sep,
                      static_cast<long long>(ms % 1000));
    return buf;
}

// Cue i shows from i × 1.5 s for 1.2 s with two lines of text.
std::string big_srt() {
    std::string out;
    for (int i = 0; i < file_cues; ++i) {
        // The last cue, i = 49,999, starts at 74,998,500 ms, so the hours reach 20 and still fit
        // in two digits.
        const int64_t start = i * 1500LL;
        out += std::to_string(i + 1) + "\n" + clock(start, ',', false) + " --> " + clock(start + 1200, ',', false) +
               "\nSubtitle line number " + std::to_string(i) +
               " with <i>some</i> words\nand a second line &amp; more\n\n";
    }
    return out;
}

std::string big_ass() {
    // One Default style under PlayResX and PlayResY of 1920 x 1080; each Dialogue line below names
    // it and carries \b1 and \b0 overrides and a \N line break, written with doubled backslashes
    // in the C++ text.
    std::string out =
        "[Script Info]\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, OutlineColour, Bold, Alignment, MarginL, MarginR, MarginV\n"
        "Style: Default,Arial,48,&H00FFFFFF,&H00000000,0,2,20,20,20\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (int i = 0; i < file_cues; ++i) {
        const int64_t start = i * 1500LL;
        out += "Dialogue: 0," + clock(start, '.', true) + "," + clock(start + 1200, '.', true) +
               ",Default,,0,0,0,,Subtitle line {\\b1}number{\\b0} " + std::to_string(i) + "\\Nand a second line\n";
    }
    return out;
}

void BM_ParseSrt(benchmark::State& state) {
    const std::string text = big_srt();
    // Parsing and finish_cues are timed together, and the count is read so that neither can be
    // dropped.
    for (auto _ : state) benchmark::DoNotOptimize(subs::finish_cues(subs::parse_file(text)).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSrt)->Unit(benchmark::kMillisecond);

void BM_ParseAss(benchmark::State& state) {
    const std::string text = big_ass();
    for (auto _ : state) benchmark::DoNotOptimize(subs::finish_cues(subs::parse_file(text)).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAss)->Unit(benchmark::kMillisecond);

std::vector<Cue> full_track() {
    std::vector<Cue> cues;
    // Starts are 1,000,000 apart and each cue is 2,500,000 long, so two or three overlap at any
    // time: at 5,200,000 the cues starting at 3, 4 and 5 million show, at 5,700,000 only those at
    // 4 and 5 million.
    for (size_t i = 0; i < subs::max_cues; ++i) {
        const auto start = static_cast<int64_t>(i) * 1'000'000;
        cues.push_back(Cue{"cue", std::nullopt, start, start + 2'500'000, nullptr});
    }
    return cues;
}

void BM_ActiveCues(benchmark::State& state) {
    const auto cues = full_track();
    int64_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(subs::active_cues(cues, t).size());
        // The time steps by 7,919,000 and wraps at the track's end, so successive lookups land at
        // scattered points instead of one place.
        t = (t + 7'919'000) % (static_cast<int64_t>(subs::max_cues) * 1'000'000);
    }
}
BENCHMARK(BM_ActiveCues);

void BM_AppendInOrder(benchmark::State& state) {
    const auto source = full_track();
    for (auto _ : state) {
        std::vector<Cue> cues;
        // Cues arrive already in start order, each one starting later than the one before.
        for (const Cue& c : source) subs::append_cue(cues, c);
        benchmark::DoNotOptimize(cues.size());
    }
}
BENCHMARK(BM_AppendInOrder)->Unit(benchmark::kMillisecond);

void BM_AppendOneStart(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Cue> cues;
        // All 20,000 cues share start 0 and end 1; only their texts differ.
        for (int i = 0; i < 20'000; ++i) subs::append_cue(cues, Cue{std::to_string(i), std::nullopt, 0, 1, nullptr});
        benchmark::DoNotOptimize(cues.size());
    }
}
BENCHMARK(BM_AppendOneStart)->Unit(benchmark::kMillisecond);

// A display set of `objects` striped objects of w × h at full HD.
std::vector<uint8_t> display_set(int objects, uint16_t w, uint16_t h, uint8_t seed) {
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w, 0));
    for (uint16_t y = 0; y < h; ++y) {
        // Pixel values cycle 0 to 3 in bands that step every 12 columns and 9 rows, shifted by
        // seed % 4, so sets with different seeds can differ in picture.
        for (uint16_t x = 0; x < w; ++x) rows[y][x] = static_cast<uint8_t>((x / 12 + y / 9 + seed) % 4);
    }
    const auto rle = seg::rle(rows);
    std::vector<seg::Placement> placed;
    std::vector<uint8_t> data =
        seg::palette(0, {{1, 235, 128, 128, 255}, {2, 16, 128, 128, 255}, {3, 81, 90, 240, 200}});
    for (int i = 0; i < objects; ++i) {
        // Every object sits at x 400, stacked 120 rows apart from y 800, and all are built from
        // the same RLE; two objects of height 100 end at row 1020, inside the 1080 frame.
        placed.push_back({static_cast<uint16_t>(i), 400, static_cast<uint16_t>(800 + 120 * i), std::nullopt});
        const auto o = seg::object(static_cast<uint16_t>(i), w, h, rle);
        data.insert(data.end(), o.begin(), o.end());
    }
    // Segments go out in order: composition first, then the palette and objects, then the end
    // segment.
    auto out = seg::composition(1920, 1080, true, 0, placed);
    out.insert(out.end(), data.begin(), data.end());
    const auto e = seg::end();
    out.insert(out.end(), e.begin(), e.end());
    return out;
}

// A PGS track before its first display set.
SubtitleTrack pgs_track() {
    SubtitleTrack track;
    track.codec = SubtitleCodec::Pgs;
    track.decoder_state = PgsState{};
    return track;
}

void BM_PgsDecodeAndExpand(benchmark::State& state) {
    const auto data = display_set(2, 1000, 100, 0);
    for (auto _ : state) {
        auto track = pgs_track();
        subs::decode_packet(track, Packet{data, 0, 0, 0, 0, 0, true});
        // A fresh cache per iteration, so every region is expanded to RGBA rather than found
        // already expanded.
        subs::PictureCache cache;
        for (const auto& r : track.cues.at(0).bitmap->regions) benchmark::DoNotOptimize(cache.rgba(r)->size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_PgsDecodeAndExpand)->Unit(benchmark::kMillisecond);

// The bytes a track holds: its cue records and every distinct picture source.
size_t track_bytes(const SubtitleTrack& track) {
    // Capacity, not size, so space the vector holds but does not use is counted too.
    size_t bytes = track.cues.capacity() * sizeof(Cue);
    std::set<const void*> seen;
    for (const Cue& cue : track.cues) {
        // Addresses go into one set, so a bitmap, RLE buffer or palette shared by several cues or
        // regions is counted only once.
        if (!cue.bitmap || !seen.insert(cue.bitmap.get()).second) continue;
        bytes += sizeof(SubtitleBitmap) + cue.bitmap->regions.size() * sizeof(BitmapRegion);
        for (const auto& r : cue.bitmap->regions) {
            if (seen.insert(r.source.rle.get()).second) bytes += r.source.rle->capacity();
            if (seen.insert(r.source.palette.get()).second) bytes += sizeof(PgsPalette);
        }
    }
    return bytes;
}

void BM_PgsFilmTrackBytes(benchmark::State& state) {
    // 1500 sets with timestamps 4,000,000 apart and seed i cast to a byte; the expanded figure is
    // 1500 × 1100 × 120 × 4 = 792,000,000 bytes, set beside track_bytes and segment_bytes.
    constexpr int sets = 1500;
    std::vector<std::vector<uint8_t>> packets;
    size_t stream_bytes = 0;
    for (int i = 0; i < sets; ++i) {
        packets.push_back(display_set(1, 1100, 120, static_cast<uint8_t>(i)));
        stream_bytes += packets.back().size();
    }
    size_t held = 0;
    for (auto _ : state) {
        auto track = pgs_track();
        for (int i = 0; i < sets; ++i)
            subs::decode_packet(track, Packet{packets[i], i * 4'000'000LL, 0, 3'000'000, 0, 0, true});
        held = track_bytes(track);
    }
    state.counters["track_bytes"] = static_cast<double>(held);
    state.counters["segment_bytes"] = static_cast<double>(stream_bytes);
    state.counters["rgba_bytes_if_expanded"] = static_cast<double>(size_t{sets} * 1100 * 120 * 4);
}
// One iteration: the counters are sizes taken from the last pass, not times.
BENCHMARK(BM_PgsFilmTrackBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
