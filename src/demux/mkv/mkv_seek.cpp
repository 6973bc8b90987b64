/*
 * Seeks to the key frame at or before a target time and returns its pts. scan_keyframes walks one
 * cluster with walk_cluster, reading 32 head bytes per element. It collects key frames of one
 * track from SimpleBlocks flagged as key and from BlockGroups that have no ReferenceBlock.
 * last_keyframe_before keeps the last of these at or before the target. seek searches backward,
 * then forward, then falls back to the file's first key frame, and enters the chosen cluster at
 * that frame's element so read_packet continues from there.
 */
#include <algorithm>

#include "core/arith.hpp"
#include "demux/mkv/mkv.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"

namespace slx::mkv {

namespace {

constexpr size_t scan_read = 32;

// The key-frame head of a Block payload of `track`, when it is one.
std::optional<BlockHead> key_head(std::span<const uint8_t> bytes, uint64_t track) {
    auto head = read_block_head(bytes);
    if (!head || head->track_number != track) return std::nullopt;
    return *head;
}

}  // namespace

MediaResult<std::vector<KeyframeRef>> MkvDemuxer::scan_keyframes(size_t cluster, uint64_t track_number) {
    const MkvTrack* track = block_context().find(track_number);
    // An unknown track number counts as having no codec delay.
    const int64_t codec_delay = track ? track->codec_delay : 0;
    std::vector<KeyframeRef> keys;
    auto visit = [&](const ClusterElement& e) -> MediaResult<void> {
        std::optional<BlockHead> key;
        if (e.header.id == id::simple_block) {
            // The head bytes may reach past the element, so only the element's own bytes are
            // parsed.
            const auto read = e.head_payload.first(std::min<uint64_t>(e.header.size, e.head_payload.size()));
            key = key_head(read, track_number);
            // Bit 0x80 of the SimpleBlock flags marks a key frame.
            if (key && !(key->flags & 0x80)) key.reset();
        } else if (e.header.id == id::block_group) {
            // A BlockGroup's children can run past the head bytes, so the whole payload is read.
            auto payload = io::read_exact_at(reader_, e.payload_start(), sat_int<size_t>(e.header.size));
            if (!payload) return std::unexpected(std::move(payload.error()));
            auto children = read_children(*payload);
            // Children that fail to parse leave the group out rather than failing the scan.
            if (!children) return {};
            const bool referenced =
                std::ranges::any_of(*children, [](const Child& c) { return c.id == id::reference_block; });
            const auto first = std::ranges::find(*children, id::block, &Child::id);
            if (!referenced && first != children->end()) key = key_head(first->payload, track_number);
        }
        if (key) {
            // e.timestamp is the cluster timestamp found while walking, including one written
            // after the head. It is stored so that entering at e.pos reads with it.
            const int64_t pts = block_micros(time_base_, block_ticks(e.timestamp, key->relative), codec_delay);
            keys.push_back({pts, e.pos, e.timestamp});
        }
        return {};
    };
    if (auto walked = walk_cluster(reader_, clusters_[cluster], scan_read, visit); !walked)
        return std::unexpected(std::move(walked.error()));
    return keys;
}

MediaResult<std::optional<KeyframeRef>> MkvDemuxer::last_keyframe_before(size_t cluster, uint64_t track,
                                                                         int64_t target_us) {
    auto keys = scan_keyframes(cluster, track);
    if (!keys) return std::unexpected(std::move(keys.error()));
    std::optional<KeyframeRef> last;
    for (const KeyframeRef& key : *keys)
        if (key.pts <= target_us) last = key;
    return last;
}

MediaResult<int64_t> MkvDemuxer::seek(int64_t target_us) {
    pending_.clear();
    // pending_ is cleared even when nothing is indexed.
    if (clusters_.empty() || info_.tracks.empty()) return 0;
    const auto video = std::ranges::find(info_.tracks, TrackKind::Video, &TrackInfo::kind);
    // The first video track is the reference, or else the first track. timings_ is indexed the
    // same way as info_.tracks.
    const MkvTrack& reference = timings_[video == info_.tracks.end() ? 0 : video - info_.tracks.begin()];
    const uint64_t track = reference.track_number;
    const __int128 target_ticks = ticks_floor(time_base_, static_cast<__int128>(target_us) + reference.codec_delay);

    std::optional<KeyframeRef> chosen;
    size_t chosen_cluster = 0;
    // Backward from the cluster that holds the target, until a key frame at or before it.
    size_t stop = cluster_at_or_before(target_ticks);
    // Counts down from stop to 0 without wrapping the unsigned index. stop ends at the cluster
    // where a key was found, or at 0 if none was.
    for (size_t c = stop + 1; c-- > 0;) {
        stop = c;
        auto key = last_keyframe_before(c, track, target_us);
        if (!key) return std::unexpected(std::move(key.error()));
        if (*key) {
            chosen = *key;
            chosen_cluster = c;
            break;
        }
    }
    // Forward through clusters up to a second past the target: timestamps in
    // the index are only those of the cluster heads.
    const __int128 forward_limit = target_ticks + ticks_per_second(time_base_);
    // Example: clusters at 0, 1000 and 3000 ms hold keys at 0, 600 and 500 ms, and the target is
    // 700 ms. The backward pass finds 0, this pass takes 600 from cluster 1, and it stops before
    // 3000 because that is beyond 1700.
    for (size_t c = stop + 1; c < clusters_.size() && clusters_[c].timestamp <= forward_limit; ++c) {
        auto key = last_keyframe_before(c, track, target_us);
        if (!key) return std::unexpected(std::move(key.error()));
        if (*key && (!chosen || (*key)->pts > chosen->pts)) {
            chosen = *key;
            chosen_cluster = c;
        }
    }
    // Before the first key frame: the file's first one.
    for (size_t c = 0; !chosen && c < clusters_.size(); ++c) {
        auto keys = scan_keyframes(c, track);
        if (!keys) return std::unexpected(std::move(keys.error()));
        if (!keys->empty()) {
            chosen = keys->front();
            chosen_cluster = c;
        }
    }
    // With no key frame anywhere, the read position is left where it was.
    if (!chosen) return 0;
    enter(chosen_cluster, chosen->position, chosen->timestamp);
    return chosen->pts;
}

}  // namespace slx::mkv
