#include "core/emulation_prevention.hpp"

#include <cstring>

namespace slx::emulation_prevention {

void remove(std::span<const uint8_t> payload, std::vector<uint8_t>& out, std::vector<size_t>* removed) {
    out.reserve(out.size() + payload.size());
    // The bytes are rare: the runs between them are copied whole, and
    // candidates found by their first zero byte.
    const uint8_t* const begin = payload.data();
    const uint8_t* const end = begin + payload.size();
    const uint8_t* run = begin;
    for (const uint8_t* p = begin; end - p >= 3;) {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p - 2)));
        if (zero == nullptr) break;
        if (zero[1] != 0 || zero[2] != 0x03) {
            p = zero + 1;
            continue;
        }
        out.insert(out.end(), run, zero + 2);
        if (removed) removed->push_back(static_cast<size_t>(zero + 2 - begin));
        run = p = zero + 3;
    }
    out.insert(out.end(), run, end);
}

}  // namespace slx::emulation_prevention
