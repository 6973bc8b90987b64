// slx-probe cues FILE [--track ID]: the subtitle cues of a media file's
// subtitle streams, or of a side file, as one JSON object per cue and line:
// {"track":N,"start_us":N,"end_us":N,"text":"…","ass":null,"bitmap":null}.

#include <openssl/evp.h>

#include <cstdio>

#include "commands.hpp"
#include "core/utf8.hpp"
#include "digest.hpp"
#include "host/file_source.hpp"
#include "json.hpp"
#include "subs/picture_cache.hpp"
#include "subs/side_file.hpp"
#include "subs/track.hpp"

namespace slx::probe {

namespace {

// A side file is read up to this size, as the player reads it.
constexpr size_t side_file_limit = 8'388'608;

// Prints the colour as eight zero-padded lower-case hex digits, most significant first, so a value
// of 0xFF gives "000000ff"; the buffer holds the eight digits and the terminator.
std::string colour_hex(subs::Rgba colour) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", colour);
    return buf;
}

// Two integers as a JSON array, so (1920, 1080) gives "[1920,1080]".
std::string pair_json(int64_t a, int64_t b) { return "[" + std::to_string(a) + "," + std::to_string(b) + "]"; }

// One styled run as a JSON object. The style flags go through std::to_string, so they print as
// numbers rather than JSON true or false.
std::string run_json(const StyledRun& run) {
    return "{\"text\":" + json_string(run.text) + ",\"colour\":\"" + colour_hex(run.colour) +
           "\",\"size_per_mille\":" + std::to_string(run.size_per_mille) + ",\"bold\":" + std::to_string(run.bold) +
           ",\"italic\":" + std::to_string(run.italic) + ",\"underline\":" + std::to_string(run.underline) +
           ",\"strikeout\":" + std::to_string(run.strikeout) + "}";
}

// The ASS layout as an object whose "lines" is an array of arrays of runs: two lines of one run
// each give [[{…}],[{…}]], and no lines give []. "pos" is null when the layout has no position.
std::string ass_json(const AssLayout& a) {
    std::string lines = "[";
    for (size_t i = 0; i < a.lines.size(); ++i) {
        // The first line opens with "[" and each later one with ",[", so no separator leads the
        // list.
        lines += i ? ",[" : "[";
        for (size_t j = 0; j < a.lines[i].size(); ++j) lines += (j ? "," : "") + run_json(a.lines[i][j]);
        lines += "]";
    }
    lines += "]";
    return "{\"play_res\":" + pair_json(a.play_res_x, a.play_res_y) +
           ",\"pos\":" + (a.pos ? pair_json(a.pos->first, a.pos->second) : "null") + ",\"margins\":[" +
           std::to_string(a.margin_l) + "," + std::to_string(a.margin_r) + "," + std::to_string(a.margin_v) +
           "],\"layer\":" + std::to_string(a.layer) + ",\"outline\":\"" + colour_hex(a.outline_colour) +
           "\",\"alignment\":" + std::to_string(a.alignment) + ",\"lines\":" + lines + "}";
}

// Each region's place and size, with the SHA-256 of the RGBA pixels the picture cache answers for
// it, so bitmaps compare by hash instead of by their pixels.
std::string bitmap_json(const SubtitleBitmap& bitmap, subs::PictureCache& cache) {
    std::string regions = "[";
    for (size_t i = 0; i < bitmap.regions.size(); ++i) {
        const BitmapRegion& r = bitmap.regions[i];
        regions += std::string(i ? "," : "") + "{\"x\":" + std::to_string(r.x) + ",\"y\":" + std::to_string(r.y) +
                   ",\"width\":" + std::to_string(r.width) + ",\"height\":" + std::to_string(r.height) +
                   ",\"sha256\":\"" + digest_hex(*cache.rgba(r), EVP_sha256()) + "\"}";
    }
    // The regions array gets its closing bracket here, not in the loop.
    return "{\"canvas\":" + pair_json(bitmap.canvas_width, bitmap.canvas_height) + ",\"regions\":" + regions + "]}";
}

// Writes one JSON line per cue, in the track's cue order. "ass" and "bitmap" are null when the cue
// carries neither.
void print_cues(const SubtitleTrack& track, subs::PictureCache& cache) {
    for (const Cue& cue : track.cues) {
        const std::string line = "{\"track\":" + std::to_string(track.id) +
                                 ",\"start_us\":" + std::to_string(cue.start_us) +
                                 ",\"end_us\":" + std::to_string(cue.end_us) + ",\"text\":" + json_string(cue.text) +
                                 ",\"ass\":" + (cue.ass ? ass_json(*cue.ass) : "null") +
                                 ",\"bitmap\":" + (cue.bitmap ? bitmap_json(*cue.bitmap, cache) : "null") + "}\n";
        std::fputs(line.c_str(), stdout);
    }
}

// One track per subtitle stream, fed every packet in file order.
MediaResult<std::vector<SubtitleTrack>> container_tracks(Demuxer& demuxer) {
    // Tracks come from the demuxer's track list. Streams for which track_for_stream answers
    // nothing get no track, and their packets are later skipped.
    std::vector<SubtitleTrack> tracks;
    for (const TrackInfo& info : demuxer.tracks()) {
        if (auto track = subs::track_for_stream(info)) tracks.push_back(std::move(*track));
    }
    // A read error ends the whole read and drops the tracks decoded so far. An empty packet marks
    // the end of the file and answers the tracks.
    for (;;) {
        auto packet = demuxer.read_packet();
        if (!packet) return std::unexpected(std::move(packet.error()));
        if (!*packet) return tracks;
        // Each packet goes to the first track with its id; packets of streams with no track match
        // nothing.
        for (SubtitleTrack& track : tracks) {
            if (track.id == (*packet)->track_id) {
                subs::decode_packet(track, **packet);
                break;
            }
        }
    }
}

// Reads the source in 64 KiB chunks, each starting at the count already read and clamped so the
// total never passes side_file_limit. At 8,380,000 bytes, the last read asks for only 8,608. A
// read of zero bytes ends the file early. The bytes are decoded as lossy UTF-8, parsed and made
// into cues.
MediaResult<SubtitleTrack> side_file_track(MediaSource& source) {
    std::string bytes;
    std::vector<uint8_t> chunk(64 * 1024);
    while (bytes.size() < side_file_limit) {
        const auto n = source.read_at(bytes.size(),
                                      std::span(chunk).first(std::min(chunk.size(), side_file_limit - bytes.size())));
        // A read error ends the side file; nothing read before it is parsed.
        if (!n) return fail_host(n.error());
        if (*n == 0) break;
        bytes.append(reinterpret_cast<const char*>(chunk.data()), *n);
    }
    SubtitleTrack track;
    track.codec = SubtitleCodec::SideFile;
    track.cues = subs::finish_cues(subs::parse_file(utf8::decode_lossy(bytes)));
    return track;
}

}  // namespace

// Parses FILE and --track, opens the file and identifies its container. A file of no recognised
// container kind is read as a subtitle side file; any other is demuxed.
int run_cues(std::span<const std::string> args) {
    std::optional<uint32_t> only_track;
    std::optional<std::string> path;
    if (const int status = parse_file_and_track(args, "cues", path, only_track); status != exit_ok) return status;
    auto source = source::open_file(*path);
    if (!source) return fail(source.error());
    const auto kind = demux::identify(**source);
    if (!kind) return fail(kind.error().to_string());

    std::vector<SubtitleTrack> tracks;
    // The side-file branch makes exactly one track.
    if (*kind == ContainerKind::Unrecognised) {
        auto track = side_file_track(**source);
        if (!track) return fail(track.error().to_string());
        tracks.push_back(std::move(*track));
    } else {
        auto demuxer = Demuxer::open(std::move(*source), false);
        if (!demuxer) return fail(demuxer.error().to_string());
        auto read = container_tracks(*demuxer);
        if (!read) return fail(read.error().to_string());
        tracks = std::move(*read);
    }
    // One picture cache serves the bitmaps of every printed track.
    subs::PictureCache cache;
    for (const SubtitleTrack& track : tracks) {
        // --track only filters what is printed: every track has already been decoded. An id that
        // matches no track prints nothing and still exits with exit_ok.
        if (!only_track || track.id == *only_track) print_cues(track, cache);
    }
    return exit_ok;
}

}  // namespace slx::probe
