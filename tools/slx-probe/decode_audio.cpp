// slx-probe decode-audio FILE: the first audio track decoded, untrimmed, as
// little-endian f32 interleaved samples on standard output, then one line
// rate=R channels=C frames=N on standard error (rate and channels of the
// first chunk, or the track's when nothing decodes).

#include <algorithm>
#include <bit>
#include <cstdio>

#include "codec_audio/chain.hpp"
#include "commands.hpp"

namespace slx::probe {

static_assert(std::endian::native == std::endian::little, "samples are written in host order");

int run_decode_audio(std::span<const std::string> args) {
    if (args.size() != 1) return fail_usage("decode-audio takes one FILE");
    auto demuxer = open_media(args[0]);
    if (!demuxer) return exit_failure;
    const auto& tracks = demuxer->tracks();
    const auto track =
        std::find_if(tracks.begin(), tracks.end(), [](const TrackInfo& t) { return t.kind == TrackKind::Audio; });
    if (track == tracks.end()) return fail("no audio track");
    auto decoder = chain::new_audio_decoder(*track);
    if (!decoder) return fail(decoder.error().to_string());

    uint32_t rate = track->audio ? track->audio->sample_rate : 0;
    uint16_t channels = track->audio ? track->audio->channels : 0;
    uint64_t frames = 0;
    bool first_chunk = true;
    for (;;) {
        auto packet = demuxer->read_packet();
        if (!packet) return fail(packet.error().to_string());
        if (!*packet) break;
        if ((*packet)->track_id != track->id) continue;
        if (auto decoded = (*decoder)->decode(**packet); !decoded) return fail(decoded.error().to_string());
        for (;;) {
            auto chunk = (*decoder)->next_chunk();
            if (!chunk) return fail(chunk.error().to_string());
            if (!*chunk) break;
            const AudioChunk& c = **chunk;
            if (first_chunk) {
                rate = c.sample_rate;
                channels = c.channels;
                first_chunk = false;
            }
            frames += c.frames();
            std::fwrite(c.samples.data(), sizeof(float), c.samples.size(), stdout);
        }
    }
    if (std::fflush(stdout) != 0) return fail("cannot write the samples");
    std::fprintf(stderr, "rate=%u channels=%u frames=%llu\n", rate, unsigned{channels},
                 static_cast<unsigned long long>(frames));
    return exit_ok;
}

}  // namespace slx::probe
