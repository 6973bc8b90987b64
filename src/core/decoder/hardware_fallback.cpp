/*
 * Moves a video track to a hardware provider when software decoding answers Unsupported, either
 * when the decoder is made or part-way through the stream. FallbackDecoder records the packets
 * since the last key frame while it has a provider and is still in software. On a refusal it
 * probes the provider, creates the provider's decoder, replays the recorded packets into it, and
 * from then on uses only that decoder.
 */
#include "core/decoder/hardware_fallback.hpp"

#include <utility>

namespace slx {
namespace {

// Only these two codecs reach the provider; any other track's Unsupported is returned as it is.
bool has_hardware_path(const TrackInfo& track) { return track.codec == "hevc" || track.codec == "h264"; }

// The software's message with the provider's reason, so the user sees both.
MediaError combined_refusal(const MediaError& software, const HardwareVideoProvider& provider,
                            const std::string& reason) {
    return MediaError::unsupported(software.message() + " [" + provider.name() + ": " + reason + "]");
}

}  // namespace

namespace decoder {

VideoDecoderResult with_hardware_fallback(VideoDecoderResult software,
                                          const std::shared_ptr<HardwareVideoProvider>& provider,
                                          const TrackInfo& track) {
    if (software || software.error().kind() != MediaError::Kind::Unsupported) return software;
    if (!provider || !has_hardware_path(track)) return software;
    // probe answers with a reason only when it refuses. An error from create is returned
    // unchanged, without the software message.
    if (const auto reason = provider->probe(track)) {
        return std::unexpected(combined_refusal(software.error(), *provider, *reason));
    }
    return provider->create(track);
}

}  // namespace decoder

FallbackDecoder::FallbackDecoder(TrackInfo track, std::unique_ptr<VideoDecoder> software,
                                 std::shared_ptr<HardwareVideoProvider> provider)
    : track_(std::move(track)), software_(std::move(software)), provider_(std::move(provider)) {}

void FallbackDecoder::remember(const Packet& packet) {
    // A key frame clears both the list and the full flag, so each run is stored from its key frame
    // on.
    if (packet.key_frame) forget_replay();
    // Written as a subtraction so the sum cannot overflow; replay_bytes_ never passes
    // max_replay_bytes. Once one packet misses, the rest of the run is dropped too, so the list
    // has no gaps.
    if (replay_full_ || replay_.size() >= max_replay_packets || packet.data.size() > max_replay_bytes - replay_bytes_) {
        replay_full_ = true;
        return;
    }
    replay_.push_back(packet);
    replay_bytes_ += packet.data.size();
}

void FallbackDecoder::forget_replay() {
    replay_.clear();
    replay_bytes_ = 0;
    replay_full_ = false;
}

MediaResult<void> FallbackDecoder::send_packet(const Packet& packet) {
    // Recorded before sending, so a refused packet is itself in the list and is replayed to the
    // hardware decoder.
    if (provider_ && !hardware_) remember(packet);
    return take_refusal(active().send_packet(packet));
}

MediaResult<void> FallbackDecoder::take_refusal(MediaResult<void> result) {
    if (result || result.error().kind() != MediaError::Kind::Unsupported) return result;
    // Once on hardware, that decoder's own Unsupported is returned as it is.
    if (!provider_ || !has_hardware_path(track_) || hardware_) return result;
    return switch_to_hardware(result.error());
}

MediaResult<void> FallbackDecoder::switch_to_hardware(const MediaError& refusal) {
    // Probed at every refusal, so after a refused probe a later packet tries the switch again.
    if (const auto reason = provider_->probe(track_)) {
        return std::unexpected(combined_refusal(refusal, *provider_, *reason));
    }
    auto created = provider_->create(track_);
    if (!created) return std::unexpected(std::move(created.error()));
    std::unique_ptr<VideoDecoder> hardware = std::move(*created);
    for (const Packet& replayed : replay_) {
        // A failed replay drops this hardware decoder but keeps the list for the next attempt.
        if (auto ok = hardware->send_packet(replayed); !ok) return ok;
    }
    forget_replay();
    // Nothing is recorded after the switch, so the list's memory can go.
    replay_.shrink_to_fit();
    // The software decoder stays, idle; frames still queued in it are never delivered.
    hardware_ = std::move(hardware);
    return {};
}

std::optional<VideoFrame> FallbackDecoder::receive_frame() { return active().receive_frame(); }

void FallbackDecoder::reset() {
    forget_replay();
    // Only the active decoder is reset; after a switch the software one is left untouched.
    active().reset();
}

MediaResult<void> FallbackDecoder::drain() {
    // A decoder on a worker thread can report a refusal of the last packets
    // only here: the provider takes over then as it would at a packet.
    const bool on_hardware = hardware_ != nullptr;
    // on_hardware is read before this call because take_refusal may switch. A decoder made by that
    // switch has only had the replay, so it is drained here as well.
    auto drained = take_refusal(active().drain());
    if (!drained || on_hardware || !hardware_) return drained;
    return hardware_->drain();
}

size_t FallbackDecoder::queued() const { return active().queued(); }

}  // namespace slx
