// slx-probe decode-video FILE [--inline] [--threads N] [--hardware]: decodes the first video
// track and prints one CSV line per output frame, pts_us,width,height,md5,
// where md5 is of the planes packed without padding (Y, Cb, Cr; 10-bit samples
// as little-endian words): the hash `ffmpeg -f framemd5` prints.

#include <openssl/evp.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "commands.hpp"
#include "core/picture/plane_copy.hpp"
#include "digest.hpp"
#include "host/decoders.hpp"
#include "par/worker_pool.hpp"
#include "vaapi/factory.hpp"

namespace slx::probe {

namespace {

// The decoder for a track, made as the player makes it (with the VA-API
// provider when `hardware` is set): on a worker thread of its own, or on this one.
MediaResult<std::unique_ptr<VideoDecoder>> make_decoder(const TrackInfo& track, bool on_this_thread, bool hardware) {
    DesktopDecoders factory(hardware ? std::make_shared<vaapi::VaapiFactory>() : nullptr);
    return on_this_thread ? factory.video_decoder_inline(track) : factory.video_decoder(track);
}

void print_frame(const VideoFrame& f) {
    std::printf("%lld,%u,%u,%s\n", static_cast<long long>(f.pts), f.width, f.height,
                digest_hex(pack_planes(f), EVP_md5()).c_str());
}

void print_ready(VideoDecoder& decoder) {
    while (auto frame = decoder.receive_frame()) print_frame(*frame);
}

// Commands a worker-thread decoder may hold before the next packet waits.
// Each queued packet becomes a picture of its own, and while this thread is
// not running (a loaded machine) the decoder turns every queued packet into
// a frame that waits here: the peak memory is then that many frames above
// the decoder's own, reached or not depending on the scheduling. Two keep
// the decoder's thread fed (its slice and picture work run on threads of
// their own, ahead of it) and the frames that can wait few.
constexpr size_t max_in_flight = 2;

void wait_below(VideoDecoder& decoder, size_t limit) {
    while (decoder.queued() >= limit) {
        print_ready(decoder);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    print_ready(decoder);
}

// Ends the stream: every picture decoded so far is shown. Answers what the
// drain answers: a worker-thread decoder reports a late error there.
MediaResult<void> drain_all(VideoDecoder& decoder) {
    auto drained = decoder.drain();
    wait_below(decoder, 1);
    return drained;
}

}  // namespace

int run_decode_video(std::span<const std::string> args) {
    std::optional<std::string> path;
    bool on_this_thread = false;
    bool hardware = false;
    size_t threads = par::WorkerPool::default_workers();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--inline") {
            on_this_thread = true;
        } else if (args[i] == "--hardware") {
            hardware = true;
        } else if (args[i] == "--threads") {
            if (++i == args.size()) return fail_usage("--threads needs a count");
            const auto& v = args[i];
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), threads);
            if (ec != std::errc{} || end != v.data() + v.size() || threads == 0)
                return fail_usage("--threads needs a count of at least 1");
        } else if (!path) {
            path = args[i];
        } else {
            return fail_usage("decode-video takes one FILE");
        }
    }
    if (!path) return fail_usage("decode-video takes one FILE");
    // The process-wide pool lives until the process ends. Decoding on this
    // thread starts none: its picture work runs here too.
    if (!on_this_thread) par::install_pool(*new par::WorkerPool(threads));

    auto demuxer = open_media(*path);
    if (!demuxer) return exit_failure;
    const TrackInfo* track = first_track(*demuxer, TrackKind::Video);
    if (!track) return fail("no video track");
    auto decoder = make_decoder(*track, on_this_thread, hardware);
    if (!decoder) return fail(decoder.error().to_string());
    VideoDecoder& d = **decoder;

    std::optional<MediaError> read_error;
    for (;;) {
        auto packet = demuxer->read_packet();
        if (!packet) {
            // Damaged or cut data ends the reading, not the pictures
            // already sent: they are drained and shown before the error.
            read_error = packet.error();
            break;
        }
        if (!*packet) break;
        if ((*packet)->track_id != track->id) continue;
        wait_below(d, max_in_flight);
        if (auto sent = d.send_packet(**packet); !sent) {
            // A refusal ends decoding after the pictures decoded before it;
            // damage the decoder got over is a warning, as in the player.
            if (sent.error().kind() != MediaError::Kind::Unsupported) {
                warn(sent.error().to_string());
                continue;
            }
            (void)drain_all(d);
            return fail(sent.error().to_string());
        }
        print_ready(d);
    }
    auto ended = drain_all(d);
    // A worker-thread decoder answers an error it met after the last packet
    // through the next call: ask once more now that it is idle.
    if (ended) ended = d.drain();
    if (!ended) {
        if (ended.error().kind() == MediaError::Kind::Unsupported) return fail(ended.error().to_string());
        warn(ended.error().to_string());
    }
    if (read_error) return fail(read_error->to_string());
    return exit_ok;
}

}  // namespace slx::probe
