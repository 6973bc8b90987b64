/*
 * Loads test media into memory and runs a decoder over it. read_video_packets demuxes a whole file
 * and keeps the packets of its first video track, and decode_all feeds packets to a VideoDecoder
 * and gathers the frames and errors. frame_md5 and frame_md5s turn frames into hashes to compare
 * with the list that read_frame_hashes loads from a reference file. A file that cannot be opened
 * or parsed ends the process through die instead of returning an error.
 */
#include "testing/video_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/picture/plane_copy.hpp"
#include "demux/demuxer.hpp"
#include "testing/hash.hpp"

namespace slx::test {

namespace {

// Prints "path: what" on stderr and aborts, so a broken fixture stops the whole test program
// rather than yielding an empty result.
[[noreturn]] void die(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), what.c_str());
    std::abort();
}

}  // namespace

VideoPackets read_video_packets(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die(path, "cannot open");
    // The whole file is read into one shared buffer, and the demuxer then reads from that memory.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>());
    auto demuxer = Demuxer::open_memory(std::move(bytes), false);
    if (!demuxer) die(path, demuxer.error().to_string());
    VideoPackets out;
    const auto& tracks = demuxer->tracks();
    const auto video =
        std::find_if(tracks.begin(), tracks.end(), [](const TrackInfo& t) { return t.kind == TrackKind::Video; });
    if (video == tracks.end()) die(path, "no video track");
    out.track = *video;
    // read_packet gives an error, an empty value at the end of the stream, or a packet. Only
    // packets of the chosen track are kept, in demux order.
    for (;;) {
        auto packet = demuxer->read_packet();
        if (!packet) die(path, packet.error().to_string());
        if (!*packet) break;
        if ((*packet)->track_id == out.track.id) out.packets.push_back(std::move(**packet));
    }
    return out;
}

std::string frame_md5(const VideoFrame& frame) { return md5_hex(pack_planes(frame)); }

Decoded decode_all(VideoDecoder& decoder, const std::vector<Packet>& packets) {
    Decoded out;
    auto collect = [&] {
        while (auto frame = decoder.receive_frame()) out.frames.push_back(std::move(*frame));
    };
    for (const Packet& p : packets) {
        if (auto r = decoder.send_packet(p); !r) out.errors.push_back(r.error());
        collect();
    }
    if (auto r = decoder.drain(); !r) out.errors.push_back(r.error());
    // After drain, frames may still be in progress on worker threads, so this polls every 200
    // microseconds until queued() reaches zero. The last collect picks up frames finished during
    // the final sleep.
    while (decoder.queued() > 0) {
        collect();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    collect();
    return out;
}

std::vector<std::string> frame_md5s(const std::vector<VideoFrame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(frame_md5(f));
    return out;
}

TrackInfo video_track(std::string codec) {
    TrackInfo t;
    t.codec = std::move(codec);
    t.kind = TrackKind::Video;
    return t;
}

std::vector<std::string> read_frame_hashes(const std::string& path) {
    std::ifstream in(path);
    if (!in) die(path, "cannot open");
    std::vector<std::string> hashes;
    // Keeps the text after the last comma of each line. A line with no comma gives npos + 1, which
    // wraps to 0, so the whole line is kept. Every line, empty ones included, adds one entry.
    for (std::string line; std::getline(in, line);) hashes.push_back(line.substr(line.rfind(',') + 1));
    return hashes;
}

}  // namespace slx::test
