/*
 * Reads just enough of a VP9 frame's uncompressed header to fill a Vp9FrameHeader, and splits
 * packets into frames by their superframe index. peek_header walks the header through one
 * BitReader that the helper readers share, so each one continues where the last stopped. It
 * branches on show-existing, key, intra-only and inter frames and stops once the size is known or
 * is known to come from a reference. The first short read or bad field ends the walk with its
 * error.
 */
#include "codec_vp9/vp9_header.hpp"

namespace slx::vp9 {

namespace {

// MSB-first bits of one frame; reading past its end is UnexpectedEof.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    MediaResult<uint32_t> read(unsigned count) {
        // pos_ never exceeds the bit count, so the subtraction cannot wrap. A request longer than
        // what remains fails without moving pos_.
        if (count > bytes_.size() * 8 - pos_) return fail_eof();
        uint32_t v = 0;
        // Bits come out MSB first: reading 2 bits of 0x82 gives 0b10 = 2, the expected frame
        // marker.
        for (unsigned i = 0; i < count; ++i, ++pos_) v = (v << 1) | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
        return v;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

constexpr uint32_t color_space_rgb = 7;

}  // namespace

MediaResult<void> read_sync_code(BitReader& bits) {
    auto code = bits.read(24);
    if (!code) return std::unexpected(code.error());
    if (*code != 0x498342) return fail_invalid("VP9 sync code");
    return {};
}

MediaResult<void> read_color_config(BitReader& bits, uint32_t profile, Vp9FrameHeader& h) {
    if (profile >= 2) {
        auto twelve = bits.read(1);
        if (!twelve) return std::unexpected(twelve.error());
        if (*twelve) h.unsupported = true;
    }
    auto space = bits.read(3);
    if (!space) return std::unexpected(space.error());
    h.color_space = *space;
    // RGB has no range field or subsampling bits here, so color_range stays 2, the value for no
    // description.
    if (*space == color_space_rgb) {
        h.unsupported = true;
        return {};
    }
    auto range = bits.read(1);
    if (!range) return std::unexpected(range.error());
    h.color_range = static_cast<uint8_t>(*range);
    // Profiles 1 and 3 carry subsampling bits that are read only to step past them.
    if (profile == 1 || profile == 3) {
        auto subsampling = bits.read(3);  // subsampling_x, subsampling_y, reserved
        if (!subsampling) return std::unexpected(subsampling.error());
    }
    return {};
}

MediaResult<void> read_frame_size(BitReader& bits, Vp9FrameHeader& h) {
    auto w = bits.read(16);
    if (!w) return std::unexpected(w.error());
    auto ht = bits.read(16);
    if (!ht) return std::unexpected(ht.error());
    h.size_present = true;
    // Sizes are stored minus one: a stored 0x027F reads as width 640.
    h.width = *w + 1;
    h.height = *ht + 1;
    return {};
}

MediaResult<Vp9FrameHeader> peek_header(std::span<const uint8_t> frame) {
    if (frame.empty()) return fail_eof();
    BitReader bits(frame);
    Vp9FrameHeader h;
    // Every field below reads through this; the first short read ends the header.
    MediaError error = MediaError::eof();
    // Both helpers store the failing error in error, so the caller's early return passes on end of
    // data or an invalid field exactly as it came.
    auto field = [&](unsigned count, uint32_t& out) {
        auto v = bits.read(count);
        if (!v) {
            error = v.error();
            return false;
        }
        out = *v;
        return true;
    };
    auto step = [&](MediaResult<void> r) {
        if (!r) error = r.error();
        return r.has_value();
    };

    uint32_t marker = 0, low = 0, high = 0, reserved = 0, show_existing = 0;
    if (!field(2, marker)) return std::unexpected(error);
    if (marker != 2) return fail_invalid("VP9 frame marker");
    if (!field(1, low) || !field(1, high)) return std::unexpected(error);
    // The low bit comes first, so low 1 and high 1 make profile 3.
    const uint32_t profile = high * 2 + low;
    if (low) h.unsupported = true;
    if (profile == 3 && !field(1, reserved)) return std::unexpected(error);
    if (!field(1, show_existing)) return std::unexpected(error);
    if (show_existing) {
        uint32_t index = 0;
        // The index itself is unused. Reading it makes a header cut before the index fail with end
        // of data.
        if (!field(3, index)) return std::unexpected(error);
        h.show_existing = true;
        return h;
    }

    uint32_t frame_type = 0, show_frame = 0, error_resilient = 0;
    if (!field(1, frame_type) || !field(1, show_frame) || !field(1, error_resilient)) return std::unexpected(error);
    if (frame_type == 0) {
        h.key_frame = true;
        if (!step(read_sync_code(bits)) || !step(read_color_config(bits, profile, h)) ||
            !step(read_frame_size(bits, h)))
            return std::unexpected(error);
        return h;
    }

    uint32_t intra_only = 0, reset_context = 0, refresh = 0;
    // intra_only is present only on hidden frames, and reset_frame_context only when
    // error_resilient is clear.
    if (!show_frame && !field(1, intra_only)) return std::unexpected(error);
    if (!error_resilient && !field(2, reset_context)) return std::unexpected(error);
    if (intra_only) {
        if (!step(read_sync_code(bits))) return std::unexpected(error);
        // Profile 0 intra-only frames carry no colour config, so their color_range stays 2.
        if (profile > 0 && !step(read_color_config(bits, profile, h))) return std::unexpected(error);
        if (!field(8, refresh) || !step(read_frame_size(bits, h))) return std::unexpected(error);
        return h;
    }
    uint32_t refs = 0;
    if (!field(8, refresh) || !field(12, refs)) return std::unexpected(error);  // 3 x (ref_frame_idx, sign bias)
    // The first set found_ref flag means the size comes from that reference, so the header returns
    // with size_present false. With none set, the size follows explicitly.
    for (int i = 0; i < 3; ++i) {
        uint32_t found_ref = 0;
        if (!field(1, found_ref)) return std::unexpected(error);
        if (found_ref) return h;
    }
    if (!step(read_frame_size(bits, h))) return std::unexpected(error);
    return h;
}

std::vector<std::span<const uint8_t>> split_superframe(std::span<const uint8_t> packet) {
    std::vector<std::span<const uint8_t>> frames;
    if (packet.size() > 1) {
        const uint8_t marker = packet.back();
        // An index sits at the end of the packet and both begins and ends with the same marker
        // byte 110xxxxx. Bits 4-3 give 1 to 4 little-endian bytes per size and bits 2-0 give 1 to
        // 8 frames, so marker 0xC9 means 2 size bytes, 2 frames and a 6-byte index.
        if ((marker & 0xE0) == 0xC0) {
            const size_t size_bytes = ((marker >> 3) & 3) + 1;
            const size_t count = (marker & 7) + 1;
            const size_t index_len = 2 + size_bytes * count;
            if (packet.size() >= index_len && packet[packet.size() - index_len] == marker) {
                size_t at = packet.size() - index_len + 1;
                size_t offset = 0;
                for (size_t i = 0; i < count; ++i) {
                    size_t size = 0;
                    for (size_t b = 0; b < size_bytes; ++b) size |= size_t{packet[at++]} << (8 * b);
                    // Frames lie back to back, so none after one that overruns fits either.
                    if (size > packet.size() - offset) break;
                    frames.push_back(packet.subspan(offset, size));
                    // Frames start at byte 0 and are checked against the whole packet length,
                    // index included. offset stays within the packet, so the subtraction above
                    // cannot wrap.
                    offset += size;
                }
            }
        }
    }
    // No index, a mismatched start marker or a first frame that overruns all leave frames empty,
    // so the whole packet becomes its one frame.
    if (frames.empty()) frames.push_back(packet);
    return frames;
}

}  // namespace slx::vp9
