#include "h264/params/sei.hpp"

#include "h264/rbsp.hpp"

namespace slx::h264::h264_params {

namespace {

constexpr uint32_t recovery_point_payload = 6;

// payloadType and payloadSize: runs of 0xFF bytes, each adding 255, then the last byte.
std::optional<uint32_t> read_sum(std::span<const uint8_t> rbsp, size_t& pos) {
    uint32_t value = 0;
    while (pos < rbsp.size() && rbsp[pos] == 0xFF) {
        value += 255;
        ++pos;
        if (value > (1u << 24)) return std::nullopt;
    }
    if (pos >= rbsp.size()) return std::nullopt;
    return value + rbsp[pos++];
}

}  // namespace

std::optional<uint32_t> recovery_frame_cnt(std::span<const uint8_t> rbsp) {
    size_t pos = 0;
    // Every message takes at least two bytes, so a lone trailing byte ends the list.
    while (pos + 2 <= rbsp.size()) {
        const auto type = read_sum(rbsp, pos);
        const auto size = type ? read_sum(rbsp, pos) : std::nullopt;
        if (!size || *size > rbsp.size() - pos) return std::nullopt;
        if (*type == recovery_point_payload) {
            RbspReader r(rbsp.subspan(pos, *size), 0);
            const auto count = rbsp::read_ue(r);
            if (!count) return std::nullopt;
            return *count;
        }
        pos += *size;
    }
    return std::nullopt;
}

}  // namespace slx::h264::h264_params
