#pragma once

// Doubles for the session's tests: a decoder factory with real audio
// decoders (or counting fakes) and fake video decoders, and small WAV files.

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec_audio/chain.hpp"
#include "core/decoder_factory.hpp"
#include "demux/media_source.hpp"

namespace slx::test {

// What the fakes saw, shared by the factory and every decoder it made.
struct DecoderCounts {
    int audio_made = 0;
    int audio_resets = 0;
    int audio_decodes = 0;
    int video_made = 0;
    int video_resets = 0;
    int video_sends = 0;
    int video_drains = 0;
};

// One chunk of `frames` frames per packet, timed at the packet's pts, with
// `trim_frames` extra frames split over chunks of at most `chunk_frames`.
class FakeAudioDecoder final : public AudioDecoder {
public:
    FakeAudioDecoder(std::shared_ptr<DecoderCounts> counts, std::vector<size_t> chunk_frames, uint32_t rate)
        : counts_(std::move(counts)), chunk_frames_(std::move(chunk_frames)), rate_(rate) {}
    MediaResult<void> decode(const Packet& packet) override {
        ++counts_->audio_decodes;
        if (!packet.data.empty() && packet.data[0] == 0xEE) return fail_invalid("bad packet");
        int64_t pts = packet.pts;
        for (size_t frames : chunk_frames_) {
            queue_.push_back(AudioChunk{std::vector<float>(frames * 2, 0.5f), rate_, 2, pts});
            pts += static_cast<int64_t>(frames) * 1'000'000 / rate_;
        }
        return {};
    }
    MediaResult<std::optional<AudioChunk>> next_chunk() override {
        if (queue_.empty()) return std::optional<AudioChunk>();
        AudioChunk c = std::move(queue_.front());
        queue_.pop_front();
        return c;
    }
    void reset() override {
        ++counts_->audio_resets;
        queue_.clear();
    }

private:
    std::shared_ptr<DecoderCounts> counts_;
    std::vector<size_t> chunk_frames_;
    uint32_t rate_;
    std::deque<AudioChunk> queue_;
};

// A frame per packet, held back while `hold` packets are in flight. A packet
// whose first byte is 0xEE fails; 0xFF is refused as unsupported.
class FakeVideoDecoder final : public VideoDecoder {
public:
    explicit FakeVideoDecoder(std::shared_ptr<DecoderCounts> counts, size_t hold)
        : counts_(std::move(counts)), hold_(hold) {}
    MediaResult<void> send_packet(const Packet& packet) override {
        ++counts_->video_sends;
        if (!packet.data.empty() && packet.data[0] == 0xFF) return fail_unsupported("profile 9");
        if (!packet.data.empty() && packet.data[0] == 0xEE) return fail_invalid("broken slice");
        VideoFrame frame;
        frame.pts = packet.pts;
        frame.width = 2;
        frame.height = 2;
        pending_.push_back(std::move(frame));
        return {};
    }
    std::optional<VideoFrame> receive_frame() override {
        if (pending_.empty() || (!draining_ && pending_.size() <= hold_)) return std::nullopt;
        VideoFrame f = std::move(pending_.front());
        pending_.pop_front();
        return f;
    }
    void reset() override {
        ++counts_->video_resets;
        pending_.clear();
        draining_ = false;
    }
    MediaResult<void> drain() override {
        ++counts_->video_drains;
        draining_ = true;
        return {};
    }
    size_t queued() const override { return draining_ ? 0 : pending_.size(); }

private:
    std::shared_ptr<DecoderCounts> counts_;
    size_t hold_;
    bool draining_ = false;
    std::deque<VideoFrame> pending_;
};

class TestDecoders final : public DecoderFactory {
public:
    MediaResult<std::unique_ptr<AudioDecoder>> audio_decoder(const TrackInfo& track) override {
        if (refused_audio.contains(track.codec)) return fail_unsupported("no decoder for " + track.codec);
        ++counts->audio_made;
        if (fake_audio_chunks) {
            const uint32_t rate = track.audio ? track.audio->sample_rate : 48'000;
            return std::make_unique<FakeAudioDecoder>(counts, *fake_audio_chunks, rate == 0 ? 48'000 : rate);
        }
        return chain::new_audio_decoder(track);
    }
    MediaResult<std::unique_ptr<VideoDecoder>> video_decoder(const TrackInfo& track) override {
        if (refused_video.contains(track.codec)) return fail_unsupported("no decoder for " + track.codec);
        ++counts->video_made;
        return std::make_unique<FakeVideoDecoder>(counts, video_hold);
    }
    MediaResult<std::unique_ptr<VideoDecoder>> video_decoder_inline(const TrackInfo& track) override {
        return video_decoder(track);
    }

    std::shared_ptr<DecoderCounts> counts = std::make_shared<DecoderCounts>();
    std::set<std::string> refused_audio;
    std::set<std::string> refused_video;
    // When set, audio decoders are fakes giving chunks of these frame counts per packet.
    std::optional<std::vector<size_t>> fake_audio_chunks;
    size_t video_hold = 0;
};

// A 16-bit PCM WAV file holding `samples` (interleaved).
inline std::vector<uint8_t> pcm16_wav(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    const auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    put(36 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(uint64_t{rate} * channels * 2, 4);
    put(channels * 2u, 2);
    put(16, 2);
    tag("data");
    put(data_bytes, 4);
    for (int16_t s : samples) put(static_cast<uint16_t>(s), 2);
    return out;
}

// A counting ramp of `frames` stereo frames.
inline std::vector<int16_t> ramp(size_t frames, uint16_t channels = 2) {
    std::vector<int16_t> s(frames * channels);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i % 30'000);
    return s;
}

inline std::unique_ptr<MediaSource> memory_source(std::vector<uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

}  // namespace slx::test
