/*
 * Tests both fallback paths with a fake software decoder and a fake provider that record what they
 * receive in shared logs. with_hardware_fallback is run over a table of creation outcomes.
 * FallbackDecoder is driven packet by packet, checking which decoder gets each pts, which frames
 * come out, and how the replay list behaves at key frames, limits, resets, drains and failed
 * replays. The fakes report fixed queued() counts, 3 for software and 7 for the provider's
 * decoders, so queued() shows which decoder is active.
 */
#include "core/decoder/hardware_fallback.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace slx {
namespace {

// What a fake decoder was given, kept after the decoder is gone.
struct DecoderLog {
    // Every call is logged, refused packets included, so a test sees a refused packet reach a
    // decoder.
    std::vector<int64_t> sent;  // packet pts in order
    int resets = 0;
    int drains = 0;
    std::optional<MediaError> drain_answer;  // success when empty
};

using Answer = std::function<MediaResult<void>(const Packet&)>;

// Answers with `answer` (success when empty) and outputs one frame per
// accepted packet, with the packet's pts.
class FakeDecoder final : public VideoDecoder {
public:
    // The log may be null only when send_packet, reset and drain are never called, as in the
    // creation table, where only queued() is used.
    FakeDecoder(std::shared_ptr<DecoderLog> log, Answer answer, size_t queued)
        : log_(std::move(log)), answer_(std::move(answer)), queued_(queued) {}

    MediaResult<void> send_packet(const Packet& packet) override {
        log_->sent.push_back(packet.pts);
        // With no answer every packet is accepted. Only accepted packets make a frame, so the
        // frames show which packets were taken.
        auto result = answer_ ? answer_(packet) : MediaResult<void>{};
        if (result) {
            VideoFrame frame;
            frame.pts = packet.pts;
            frames_.push_back(std::move(frame));
        }
        return result;
    }
    std::optional<VideoFrame> receive_frame() override {
        if (frames_.empty()) return std::nullopt;
        auto frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    }
    void reset() override {
        ++log_->resets;
        frames_.clear();
    }
    MediaResult<void> drain() override {
        ++log_->drains;
        if (log_->drain_answer) return std::unexpected(*log_->drain_answer);
        return {};
    }
    // The fixed count given at construction, not the number of frames held; it only tells the
    // decoders apart.
    size_t queued() const override { return queued_; }

private:
    std::shared_ptr<DecoderLog> log_;
    Answer answer_;
    std::deque<VideoFrame> frames_;
    size_t queued_;
};

// Stands in for the VA-API provider, with its name and reasons.
class FakeProvider final : public HardwareVideoProvider {
public:
    std::string name() const override { return "VA-API"; }

    // Counts every probe. It then checks in order the codec, an extradata length above 12, and,
    // when main10 is false, a profile value of 2.
    std::optional<std::string> probe(const TrackInfo& track) override {
        ++probes;
        if (track.codec != "hevc") return "VA-API is only used for HEVC here, not " + track.codec;
        if (track.extradata.size() <= 12) return "the HEVC stream has no usable configuration";
        if ((track.extradata[1] & 0x1F) == 2 && !main10) return "this GPU's VA-API driver has no HEVC Main 10 decoder";
        return std::nullopt;
    }

    // Every decoder it makes shares one log and one answer. A second creation therefore appends to
    // the first decoder's log, which the failed-replay test relies on.
    VideoDecoderResult create(const TrackInfo&) override {
        ++creates;
        if (create_error) return std::unexpected(*create_error);
        return std::make_unique<FakeDecoder>(log, answer, 7);
    }

    bool main10 = true;
    std::optional<MediaError> create_error;
    Answer answer;  // of the decoders it makes
    std::shared_ptr<DecoderLog> log = std::make_shared<DecoderLog>();
    int probes = 0;
    int creates = 0;
};

// Twenty-three bytes pass the provider's length check. Profile 2 is the one it refuses when main10
// is false.
TrackInfo hevc_track(uint8_t profile = 1) {
    TrackInfo t;
    t.codec = "hevc";
    t.extradata.assign(23, 0);
    t.extradata[0] = 1;
    t.extradata[1] = profile;
    t.kind = TrackKind::Video;
    return t;
}

// The payload is filled only to reach size bytes; its size is what counts against the replay byte
// limit.
Packet packet(int64_t pts, bool key = false, size_t size = 4) {
    Packet p;
    p.pts = pts;
    p.key_frame = key;
    p.data.assign(size, static_cast<uint8_t>(pts));
    return p;
}

// The software refusal used throughout; its message opens every combined refusal the tests expect.
const MediaError refusal = MediaError::unsupported("HEVC range extensions");

// Refuses every packet from pts `from` on.
Answer refuse_from(int64_t from, MediaError error = refusal) {
    // Packets below from are accepted, which places the first refusal part-way into the stream.
    return [from, error](const Packet& p) -> MediaResult<void> {
        if (p.pts >= from) return std::unexpected(error);
        return {};
    };
}

// A FallbackDecoder on an HEVC track by default, with a software decoder that logs into software
// and reports 3 queued.
struct Fixture {
    explicit Fixture(Answer software_answer, TrackInfo track = hevc_track())
        : provider(std::make_shared<FakeProvider>()),
          decoder(track, std::make_unique<FakeDecoder>(software, std::move(software_answer), 3), provider) {}

    // Declared before decoder, so it is already built when the constructor hands it to the
    // software FakeDecoder; provider likewise.
    std::shared_ptr<DecoderLog> software = std::make_shared<DecoderLog>();
    std::shared_ptr<FakeProvider> provider;
    FallbackDecoder decoder;
};

// Every case uses profile 2, so main10 false makes the provider refuse HEVC. The h264 case shows
// that H.264 also reaches the provider, where the fake's codec check refuses it.
TEST(WithHardwareFallback, AsksTheProviderOnlyForUnsupportedH264AndHevc) {
    struct Case {
        const char* what;
        std::string codec;
        std::optional<MediaError> software;  // nullopt: the software decoder was made
        bool provider;
        bool main10;
        std::optional<MediaError> create_error;
        std::optional<MediaError> expected;  // nullopt: a decoder
        int probes;
    };
    const MediaError invalid = MediaError::invalid("broken hvcC");
    const MediaError no_gpu = MediaError::unsupported("video codec `hevc` [VA-API: no display]");
    const Case cases[] = {
        {"software decoder", "hevc", std::nullopt, true, true, std::nullopt, std::nullopt, 0},
        {"other errors stay", "hevc", invalid, true, true, std::nullopt, invalid, 0},
        {"no hardware path for vp9", "vp9", refusal, true, true, std::nullopt, refusal, 0},
        {"no provider", "hevc", refusal, false, true, std::nullopt, refusal, 0},
        {"hardware decoder", "hevc", refusal, true, true, std::nullopt, std::nullopt, 1},
        {"provider refuses", "hevc", refusal, true, false, std::nullopt,
         MediaError::unsupported(
             "HEVC range extensions [VA-API: this GPU's VA-API driver has no HEVC Main 10 decoder]"),
         1},
        {"provider refuses h264", "h264", refusal, true, true, std::nullopt,
         MediaError::unsupported("HEVC range extensions [VA-API: VA-API is only used for HEVC here, not h264]"), 1},
        {"creation fails", "hevc", refusal, true, true, no_gpu, no_gpu, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto provider = std::make_shared<FakeProvider>();
        provider->main10 = c.main10;
        provider->create_error = c.create_error;
        // The codec is overwritten per case, so the profile and main10 alone decide an HEVC probe.
        auto track = hevc_track(2);
        track.codec = c.codec;
        VideoDecoderResult software = c.software ? VideoDecoderResult(std::unexpected(*c.software))
                                                 : std::make_unique<FakeDecoder>(nullptr, nullptr, 3);
        const auto result = decoder::with_hardware_fallback(
            std::move(software), c.provider ? provider : std::shared_ptr<HardwareVideoProvider>(), track);
        if (c.expected) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.expected);
        } else {
            ASSERT_TRUE(result);
            // The software decoder reports 3 queued, the provider's 7.
            EXPECT_EQ((*result)->queued(), c.probes ? 7u : 3u);
        }
        // A probe happens only for an Unsupported software error on hevc or h264 with a provider
        // passed.
        EXPECT_EQ(provider->probes, c.probes);
    }
}

// Software refuses the very first packet. The provider's decoder is made and that packet replayed
// into it, so the call succeeds.
TEST(FallbackDecoder, SwitchesAtTheFirstPacket) {
    Fixture f(refuse_from(0));
    ASSERT_TRUE(f.decoder.send_packet(packet(0, true)));
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{0}));
    ASSERT_TRUE(f.decoder.send_packet(packet(1)));
    // Packet 1 went straight to hardware; software only ever saw packet 0.
    EXPECT_EQ(f.software->sent, (std::vector<int64_t>{0}));
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{0, 1}));
    // 7 is the provider decoder's count, so it is now the active one.
    EXPECT_EQ(f.decoder.queued(), 7u);
    // One frame per accepted packet, both from the hardware decoder, in pts order.
    EXPECT_EQ(f.decoder.receive_frame()->pts, 0);
    EXPECT_EQ(f.decoder.receive_frame()->pts, 1);
    EXPECT_FALSE(f.decoder.receive_frame());
}

TEST(FallbackDecoder, SwitchesPartWayAndReplaysSinceTheLastKeyFrame) {
    // The key frame at pts 4 cleared the list, so hardware gets 4, 5 and the refused 6.
    Fixture f(refuse_from(6));
    // key frame, 3 packets, key frame, then the refused packet.
    for (int64_t pts : {0, 1, 2, 3, 4, 5, 6}) ASSERT_TRUE(f.decoder.send_packet(packet(pts, pts == 0 || pts == 4)));
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{4, 5, 6}));
    // Frames the software decoder still holds are never delivered.
    EXPECT_EQ(f.decoder.receive_frame()->pts, 4);
    // After the switch packets go only to hardware; software's last packet stays 6.
    ASSERT_TRUE(f.decoder.send_packet(packet(7)));
    EXPECT_EQ(f.software->sent.back(), 6);
    EXPECT_EQ(f.provider->log->sent.back(), 7);

    // Reset and drain reach only the hardware decoder; software is never reset, and the provider
    // creates a decoder just once.
    f.decoder.reset();
    EXPECT_TRUE(f.decoder.drain());
    EXPECT_EQ(f.provider->log->resets, 1);
    EXPECT_EQ(f.provider->log->drains, 1);
    EXPECT_EQ(f.software->resets, 0);
    EXPECT_EQ(f.provider->creates, 1);
}

// A decoder on a worker thread reports a refusal of the last packets only
// when it is drained.
TEST(FallbackDecoder, ARefusalAtTheDrainSwitchesToo) {
    // An empty answer makes software accept every packet, so the refusal comes only from its
    // drain.
    Fixture f({});
    f.software->drain_answer = MediaError::unsupported("HEVC range extensions");
    ASSERT_TRUE(f.decoder.send_packet(packet(0, true)));
    // This single drain switches, replays packet 0 and drains the new hardware decoder.
    ASSERT_TRUE(f.decoder.drain());
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{0}));
    EXPECT_EQ(f.provider->log->drains, 1);

    // Profile 2 with main10 off makes the provider refuse, so the drain returns the combined
    // message.
    Fixture refused({}, hevc_track(2));
    refused.provider->main10 = false;
    refused.software->drain_answer = MediaError::unsupported("HEVC range extensions");
    ASSERT_TRUE(refused.decoder.send_packet(packet(0, true)));
    const auto result = refused.decoder.drain();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "HEVC range extensions [VA-API: this GPU's VA-API driver has no HEVC Main 10 decoder]");
}

TEST(FallbackDecoder, OtherErrorsDoNotSwitch) {
    const MediaError broken = MediaError::invalid("slice header");
    // An Invalid error passes through unchanged: no probe, and software stays active with 3
    // queued.
    Fixture f(refuse_from(1, broken));
    ASSERT_TRUE(f.decoder.send_packet(packet(0, true)));
    const auto result = f.decoder.send_packet(packet(1));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), broken);
    EXPECT_EQ(f.provider->probes, 0);
    EXPECT_EQ(f.decoder.queued(), 3u);
}

// A refused probe leaves software active and keeps the list, so the next refusal can replay the
// whole run.
TEST(FallbackDecoder, StaysInSoftwareWhenTheProviderRefuses) {
    Fixture f(refuse_from(1), hevc_track(2));
    f.provider->main10 = false;
    ASSERT_TRUE(f.decoder.send_packet(packet(0, true)));
    const auto result = f.decoder.send_packet(packet(1));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "HEVC range extensions [VA-API: this GPU's VA-API driver has no HEVC Main 10 decoder]");
    // The next packet tries again.
    f.provider->main10 = true;
    // Software refuses packet 2 too. The second probe succeeds, and hardware receives 0, 1 and 2.
    ASSERT_TRUE(f.decoder.send_packet(packet(2)));
    EXPECT_EQ(f.provider->probes, 2);
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{0, 1, 2}));
}

// The creation error is returned exactly as the provider gave it, and software stays active.
TEST(FallbackDecoder, CreationErrorReplacesTheSoftwareMessage) {
    Fixture f(refuse_from(0));
    f.provider->create_error = MediaError::unsupported("video codec `hevc` [VA-API: no display]");
    const auto result = f.decoder.send_packet(packet(0, true));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *f.provider->create_error);
    EXPECT_EQ(f.decoder.queued(), 3u);
}

TEST(FallbackDecoder, FailedReplayKeepsSoftwareAndTheReplayList) {
    // Software refuses from pts 2, while the first hardware decoder fails while replaying pts 1.
    Fixture f(refuse_from(2));
    const MediaError replay_error = MediaError::invalid("bad slice");
    f.provider->answer = [&](const Packet& p) -> MediaResult<void> {
        // creates == 1 limits the failure to the first hardware decoder, so the second attempt's
        // replay succeeds.
        if (p.pts == 1 && f.provider->creates == 1) return std::unexpected(replay_error);
        return {};
    };
    ASSERT_TRUE(f.decoder.send_packet(packet(0, true)));
    ASSERT_TRUE(f.decoder.send_packet(packet(1)));
    const auto result = f.decoder.send_packet(packet(2));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), replay_error);
    // The failed replay stopped at 1 and never sent the refused 2.
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(f.decoder.queued(), 3u);

    // The second attempt replays the whole list, the first refused packet included.
    ASSERT_TRUE(f.decoder.send_packet(packet(3)));
    // Both hardware decoders share the provider's log, which holds the failed replay followed by
    // the full one.
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{0, 1, 0, 1, 2, 3}));
    EXPECT_EQ(f.decoder.queued(), 7u);
}

// Reset clears the list, so after the refusal at pts 2 the replay starts at 1, although 1 is no
// key frame.
TEST(FallbackDecoder, ResetEmptiesTheReplayList) {
    Fixture f(refuse_from(2));
    ASSERT_TRUE(f.decoder.send_packet(packet(0, true)));
    f.decoder.reset();
    EXPECT_EQ(f.software->resets, 1);
    ASSERT_TRUE(f.decoder.send_packet(packet(1)));
    ASSERT_TRUE(f.decoder.send_packet(packet(2)));
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{1, 2}));
}

TEST(FallbackDecoder, ReplayKeepsAtMost256Packets) {
    Fixture f(refuse_from(300));
    // Only pts 0 is a key frame, so the list fills with 0 to 255. Later packets, the refused 300
    // included, are not kept, and the switch replays just those 256.
    for (int64_t pts = 0; pts <= 300; ++pts) ASSERT_TRUE(f.decoder.send_packet(packet(pts, pts == 0)));
    ASSERT_EQ(f.provider->log->sent.size(), 256u);
    EXPECT_EQ(f.provider->log->sent.front(), 0);
    EXPECT_EQ(f.provider->log->sent.back(), 255);
}

TEST(FallbackDecoder, ReplayKeepsABoundedNumberOfBytes) {
    // The second packet would pass the byte limit: it and every later packet
    // of the run are left out, so the replay stays a run without holes.
    Fixture f(refuse_from(2));
    // Each packet is one byte over half the limit. After the first, 64 MiB minus half is two bytes
    // short of half, so the second does not fit.
    const size_t half = FallbackDecoder::max_replay_bytes / 2 + 1;
    ASSERT_TRUE(f.decoder.send_packet(packet(0, true, half)));
    ASSERT_TRUE(f.decoder.send_packet(packet(1, false, half)));
    // The 1-byte refused packet is dropped too, because the full flag stays set until a key frame.
    ASSERT_TRUE(f.decoder.send_packet(packet(2, false, 1)));
    EXPECT_EQ(f.provider->log->sent, (std::vector<int64_t>{0}));

    // A key frame starts a new run.
    Fixture g(refuse_from(2));
    ASSERT_TRUE(g.decoder.send_packet(packet(0, true, half)));
    // A key frame clears the list and the full flag before the size check, so packet 1 fits alone
    // and packet 2 joins it.
    ASSERT_TRUE(g.decoder.send_packet(packet(1, true, half)));
    ASSERT_TRUE(g.decoder.send_packet(packet(2, false, 1)));
    EXPECT_EQ(g.provider->log->sent, (std::vector<int64_t>{1, 2}));
}

TEST(FallbackDecoder, WithoutAProviderUnsupportedIsReturned) {
    auto software = std::make_shared<DecoderLog>();
    // With a null provider nothing is remembered, and the refusal is returned unchanged.
    FallbackDecoder decoder(hevc_track(), std::make_unique<FakeDecoder>(software, refuse_from(0), 3), nullptr);
    const auto result = decoder.send_packet(packet(0, true));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), refusal);
}

}  // namespace
}  // namespace slx
