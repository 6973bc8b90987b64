// slx-probe decode-audio FILE: the first audio track decoded, untrimmed, as
// little-endian f32 interleaved samples on standard output, then one line
// rate=R channels=C frames=N on standard error (rate and channels of the
// first chunk, or the track's when nothing decodes).

#include <bit>
#include <cstdio>

#include "commands.hpp"

namespace slx::probe {

static_assert(std::endian::native == std::endian::little, "samples are written in host order");

int run_decode_audio(std::span<const std::string> args) {
    if (args.size() != 1) return fail_usage("decode-audio takes one FILE");
    std::optional<AudioParams> first;
    uint64_t frames = 0;
    const auto write = [&](const AudioChunk& chunk) {
        if (!first) first = AudioParams{chunk.sample_rate, chunk.channels};
        frames += chunk.frames();
        std::fwrite(chunk.samples.data(), sizeof(float), chunk.samples.size(), stdout);
    };
    const auto track = decode_first_audio_track(args[0], write);
    if (!track) return exit_failure;
    const AudioParams params = first.value_or(track->audio.value_or(AudioParams{}));
    if (std::fflush(stdout) != 0) return fail("cannot write the samples");
    std::fprintf(stderr, "rate=%u channels=%u frames=%llu\n", params.sample_rate, unsigned{params.channels},
                 static_cast<unsigned long long>(frames));
    return exit_ok;
}

}  // namespace slx::probe
