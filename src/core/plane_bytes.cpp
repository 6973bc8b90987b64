/*
 * A plane's bytes are either an owned vector or a read-only window kept alive by a shared owner.
 * Mutating calls go through bytes(), which copies the window into the owned vector first.
 */
#include "core/plane_bytes.hpp"

#include <algorithm>
#include <utility>

namespace slx {

PlaneBytes PlaneBytes::shared(std::shared_ptr<const void> owner, const uint8_t* first, size_t size) {
    PlaneBytes p;
    p.owner_ = std::move(owner);
    p.first_ = first;
    p.size_ = size;
    return p;
}

std::vector<uint8_t>& PlaneBytes::bytes() {
    if (owner_) {
        // Copies the window, then drops the owner so that data() and size() read the owned vector.
        // The block is freed if this was its last holder.
        owned_.assign(first_, first_ + size_);
        owner_.reset();
        first_ = nullptr;
        size_ = 0;
    }
    return owned_;
}

void PlaneBytes::erase(const uint8_t* first, const uint8_t* last) {
    // Offsets first: making the bytes the frame's own moves them.
    const uint8_t* start = std::as_const(*this).data();
    const ptrdiff_t from = first - start, to = last - start;
    std::vector<uint8_t>& b = bytes();
    b.erase(b.begin() + from, b.begin() + to);
}

// Compares contents only, so a shared window equals an owned vector holding the same bytes.
bool operator==(const PlaneBytes& a, const PlaneBytes& b) { return std::ranges::equal(a, b); }

}  // namespace slx
