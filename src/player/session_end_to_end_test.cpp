// A session's jobs and its audio chain, driven together over real files.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "player/audio_chain.hpp"
#include "player/session.hpp"
#include "testing/audio_fixtures.hpp"
#include "testing/session_support.hpp"

namespace slx {
namespace {

// Collects what one playback produced: the chain's interleaved queued samples, its marks, and the
// format the chain was built at. Rate and channels stay zero when the file has no audio track.
struct Played {
    std::vector<float> samples;
    std::vector<Mark> marks;
    uint32_t rate = 0;
    uint16_t channels = 0;
};

// Plays the file from `seek_to` (when given) into a chain at the file's own
// format and answers everything the chain queued.
Played play(std::vector<uint8_t> bytes, std::optional<int64_t> seek_to = std::nullopt) {
    Session s(test::memory_source(std::move(bytes)), std::make_shared<test::TestDecoders>());
    Played out;
    // Each pass polls the session's jobs once. The cap keeps a stalled decode from hanging the
    // test; the queue is then read as it stands.
    for (int pass = 0; pass < 100'000; ++pass) {
        jobs::poll_all(s.jobs);
        SessionShared& shared = *s.shared;
        if (!shared.ready) continue;
        // The chain is built at the track's own rate and channel count, so no conversion alters
        // the samples. The seek is issued only once the chain exists, and PCM is pulled from the
        // next pass on.
        if (!s.audio) {
            // A file without an audio track returns an empty result.
            if (!shared.audio_track || !shared.audio_track->audio) return out;
            out.rate = shared.audio_track->audio->sample_rate;
            out.channels = shared.audio_track->audio->channels;
            s.audio.emplace(out.rate, out.channels, 1.0);
            if (seek_to) s.seek(*seek_to);
            continue;
        }
        while (auto chunk = shared.pop_pcm()) s.audio->push_block(std::move(*chunk));
        // Stops only when decoding is done, every chunk has moved into the chain, and no seek is
        // waiting; stopping sooner would drop frames.
        if (shared.audio_done && shared.pcm.empty() && !shared.seek_pending) break;
    }
    out.samples = s.audio->queue;
    out.marks = s.audio->marks;
    return out;
}

// The reference line of a fixture: "sha256 name rate=R channels=C frames=N".
std::string reference_hash(const std::string& list, const std::string& name) {
    // Only the first two whitespace-separated fields are read, so the rate, channels and frames
    // fields are ignored.
    std::ifstream in(test::testdata(list));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hash, file;
        fields >> hash >> file;
        if (file == name) return hash;
    }
    // A missing entry yields a message rather than a hash, so the comparison fails and shows the
    // file's name.
    return "no reference for " + name;
}

TEST(SessionEndToEnd, PcmAndFlacComeOutAsDecoded) {
    struct Case {
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"codec_audio", "wav-f32-stereo.wav"},
        {"codec_audio", "wav-f64-mono.wav"},
        {"codec_audio", "wav-s16-stereo.wav"},
        {"codec_audio", "wav-u8-mono.wav"},
        {"codec_audio", "flac-stereo.oga"},
        {"flac", "seektable.flac"},
        {"flac", "noseek.flac"},
        {"flac", "picture.flac"},
    };
    for (const Case& c : cases) {
        const std::string folder = c.folder;
        const Played played = play(test::read_file(test::testdata(folder + "/" + c.name)));
        ASSERT_FALSE(played.samples.empty()) << c.name;
        EXPECT_EQ(test::sha256_hex(played.samples), reference_hash(folder + "/decode-audio.txt", c.name)) << c.name;
        // Playing from the start leaves a single mark at time zero.
        ASSERT_EQ(played.marks.size(), 1u) << c.name;
        EXPECT_EQ(played.marks[0].time, 0) << c.name;
    }
}

// The references are ffmpeg's trimmed decodes; for Ogg Vorbis cut at the last
// granule position, where the player ends the stream and ffmpeg does not.
TEST(SessionEndToEnd, GaplessFilesComeOutTrimmedAsFfmpegDecodesThem) {
    for (const char* name :
         {"mpeg/vbr-tagged.mp3", "mpeg/cbr-info.mp3", "mpeg/crc-stereo.mp3", "ogg/vorbis.ogg", "ogg/opus.opus"}) {
        const Played played = play(test::read_file(test::testdata(name)));
        // A nonzero channel count shows an audio track was found before the hash is compared.
        ASSERT_GT(played.channels, 0u) << name;
        EXPECT_EQ(test::sha256_hex(played.samples), reference_hash("player/trimmed-decode.txt", name)) << name;
    }
}

TEST(SessionEndToEnd, ASeekGivesExactlyTheFramesFromItsTarget) {
    const std::vector<uint8_t> wav = test::pcm16_wav(48'000, 2, test::ramp(96'000));
    const std::vector<uint8_t> flac = test::read_file(test::testdata("player/seek-48k.flac"));
    for (const auto* bytes : {&wav, &flac}) {
        const Played whole = play(*bytes);
        // One second at 48 kHz is 48,000 stereo frames, or 96,000 interleaved samples, which is
        // why the expected tail starts at index 96,000.
        const Played sought = play(*bytes, 1'000'000);
        ASSERT_EQ(whole.rate, 48'000u);
        ASSERT_GT(whole.samples.size(), 96'000u);
        const std::vector<float> tail(whole.samples.begin() + 96'000, whole.samples.end());
        EXPECT_EQ(sought.samples, tail);
        ASSERT_FALSE(sought.marks.empty());
        // After a seek, the first mark carries the target's time rather than zero.
        EXPECT_EQ(sought.marks[0].time, 1'000'000);
    }
}

}  // namespace
}  // namespace slx
