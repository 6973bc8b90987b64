/*
 * Measures one track's integrated loudness as a cooperative job. On its first poll the job opens a
 * demuxer and a decoder for the first audio track. Each poll then reads, decodes and meters
 * packets until a yield point, the end of the stream or an error. Chunks are remixed to stereo and
 * fed into a meter that is created from the first chunk ending after time zero. finish appends
 * exactly one result and releases the source, demuxer and decoder.
 */
#include "player/measure.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "player/audio_chain.hpp"

namespace slx {

LoudnessMeasureJob::LoudnessMeasureJob(std::unique_ptr<MediaSource> source, std::shared_ptr<DecoderFactory> factory,
                                       std::shared_ptr<std::vector<LoudnessResult>> results, uint32_t track_id)
    : source_(std::move(source)), factory_(std::move(factory)), results_(std::move(results)), track_id_(track_id) {}

Poll LoudnessMeasureJob::poll() {
    // An empty decoder means the first poll. Failing to open finishes with an absent loudness.
    if (!decoder_) {
        if (auto opened = open(); !opened) return finish(std::nullopt);
    }
    const MediaResult<bool> more = measure_some();
    if (!more) return finish(std::nullopt);
    if (*more) return Poll::Pending;
    // At the end the meter is still empty if no chunk ended after time zero, which gives an absent
    // loudness.
    return finish(meter_ ? meter_->integrated() : std::nullopt);
}

MediaResult<bool> LoudnessMeasureJob::open() {
    auto demuxer = Demuxer::open(std::move(source_), true);
    if (!demuxer) return std::unexpected(demuxer.error());
    const auto& tracks = demuxer->tracks();
    // Only the first audio track is measured.
    const auto audio = std::ranges::find(tracks, TrackKind::Audio, &TrackInfo::kind);
    if (audio == tracks.end()) return fail_unsupported("no audio stream");
    track_ = *audio;
    auto decoder = factory_->audio_decoder(track_);
    if (!decoder) return std::unexpected(decoder.error());
    // Both are stored only after both opened, so a set decoder_ means the job is fully open.
    demuxer_ = std::move(*demuxer);
    decoder_ = std::move(*decoder);
    return true;
}

MediaResult<bool> LoudnessMeasureJob::measure_some() {
    for (;;) {
        std::optional<Packet> packet = std::exchange(held_, std::nullopt);
        if (!packet) {
            auto read = demuxer_->read_packet();
            if (!read) return std::unexpected(read.error());
            if (!*read) return false;
            // Packets of other tracks are neither decoded nor counted.
            if ((*read)->track_id != track_.id) continue;
            ++packets_;
            // Every 64th counted packet is held back undecoded and the job yields. The next poll
            // takes it from held_ first.
            if (packets_ % packets_per_yield == 0) {
                held_ = std::move(**read);
                return true;
            }
            packet = std::move(**read);
        }
        // A packet that does not decode is skipped; a failing chunk ends its packet.
        if (!decoder_->decode(*packet)) continue;
        bool yield = false;
        for (;;) {
            auto chunk = decoder_->next_chunk();
            if (!chunk || !*chunk) break;
            // measure_chunk comes first so the "||" cannot skip it once yield is true.
            yield = measure_chunk(**chunk) || yield;
        }
        if (yield) return true;
    }
}

bool LoudnessMeasureJob::measure_chunk(const AudioChunk& chunk) {
    // Clamping channels and rate to at least 1 keeps the divisions below defined.
    const uint16_t channels = std::max<uint16_t>(chunk.channels, 1);
    const uint64_t frames = chunk.samples.size() / channels;
    const uint32_t rate = std::max<uint32_t>(chunk.sample_rate, 1);
    // End time in the pts unit, with frames scaled by 1,000,000/rate and computed in 128 bits,
    // then saturated. For example, pts -200000 plus 4800 frames at 48 kHz ends at -100000, so the
    // chunk is left out.
    const int64_t end = sat_i64(static_cast<__int128>(chunk.pts) + static_cast<__int128>(frames) * 1'000'000 / rate);
    if (end <= 0) return false;
    // The meter's rate is at least 8000 Hz. A chunk whose rate differs from the meter's, such as
    // 6000 Hz, is not metered, though its frames still count toward a yield.
    if (!meter_) meter_.emplace(std::max(chunk.sample_rate, min_meter_rate), 2);
    if (chunk.sample_rate == meter_->sample_rate()) meter_->process(audio::remix(chunk.samples, channels, 2));
    frames_since_yield_ += frames;
    if (frames_since_yield_ < frames_per_yield) return false;
    frames_since_yield_ = 0;
    return true;
}

Poll LoudnessMeasureJob::finish(std::optional<float> lufs) {
    results_->push_back({track_id_, lufs});
    demuxer_.reset();
    decoder_.reset();
    source_.reset();
    return Poll::Ready;
}

}  // namespace slx
