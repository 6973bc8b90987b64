// Decoding speed of each audio codec over 10 minutes of sound, from packets
// already in memory. bench/audio_decode.sh makes the files, runs this with
// SLX_AUDIO_BENCH_DIR pointing at them and times ffmpeg on the same files.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "codec_audio/chain.hpp"
#include "testing/audio_streams.hpp"
#include "testing/support.hpp"

namespace {

using namespace slx;

// Raw PCM in the bench folder: 16-bit stereo at 44.1 kHz, in the 4096-frame
// packets a WAV reader hands out.
test::AudioStream load(const std::string& path, const std::string& extension) {
    const auto bytes = test::read_file(path);
    if (extension != "s16le") return test::audio_stream(extension, bytes);
    test::AudioStream s;
    s.track = TrackInfo::new_audio("pcm_s16le", {}, 44100, 2, std::nullopt);
    s.packets = test::fixed_packets(bytes, 4096 * 4);
    return s;
}

void BM_Decode(benchmark::State& state, const std::string& file) {
    const char* dir = std::getenv("SLX_AUDIO_BENCH_DIR");
    if (!dir) {
        state.SkipWithError("SLX_AUDIO_BENCH_DIR is not set: run bench/audio_decode.sh");
        return;
    }
    const auto stream = load(std::string(dir) + "/" + file, file.substr(file.rfind('.') + 1));
    if (stream.packets.empty()) {
        state.SkipWithError(("no packets in " + file).c_str());
        return;
    }
    std::vector<Packet> packets;
    for (const auto& data : stream.packets) packets.push_back(Packet{.data = data, .track_id = 1, .key_frame = true});

    double seconds = 0;
    for (auto _ : state) {
        auto decoder = chain::new_audio_decoder(stream.track);
        if (!decoder) {
            state.SkipWithError(decoder.error().to_string().c_str());
            return;
        }
        seconds = 0;
        for (const Packet& packet : packets) {
            (void)(*decoder)->decode(packet);
            while (auto chunk = (*decoder)->next_chunk().value_or(std::nullopt))
                seconds += double(chunk->frames()) / chunk->sample_rate;
        }
    }
    state.counters["audio_seconds"] = seconds;
}

BENCHMARK_CAPTURE(BM_Decode, aac, std::string("aac.aac"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, mp3, std::string("mp3.mp3"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, flac, std::string("flac.oga"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, vorbis, std::string("vorbis.ogg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, opus, std::string("opus.opus"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, pcm, std::string("pcm.s16le"))->Unit(benchmark::kMillisecond);

}  // namespace
