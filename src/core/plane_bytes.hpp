#pragma once

// The bytes of one plane of a decoded frame: bytes the frame owns, or a
// read-only window on a block the decoder shares with the frames that show
// it (a reference picture is output while the decoder still predicts from
// it). A shared block stays alive while the decoder or any frame holds it.
// Writing makes the bytes the frame's own first, so a frame never changes
// the decoder's pictures; writes are spelled out (`bytes()`), so that reading
// a frame never copies it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace slx {

class PlaneBytes {
public:
    PlaneBytes() = default;
    // Producers fill a vector and hand it over.
    PlaneBytes(std::vector<uint8_t> bytes) : owned_(std::move(bytes)) {}  // NOLINT(google-explicit-constructor)

    // `size` bytes from `first`, inside the block `owner` keeps alive.
    static PlaneBytes shared(std::shared_ptr<const void> owner, const uint8_t* first, size_t size);

    bool is_shared() const { return owner_ != nullptr; }

    const uint8_t* data() const { return owner_ ? first_ : owned_.data(); }
    size_t size() const { return owner_ ? size_ : owned_.size(); }
    bool empty() const { return size() == 0; }
    const uint8_t& operator[](size_t i) const { return data()[i]; }
    const uint8_t& back() const { return data()[size() - 1]; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }

    // Writable bytes; a shared window is copied into the frame's own first.
    // Reading never copies: only these calls do.
    std::vector<uint8_t>& bytes();
    void assign(size_t count, uint8_t value) { bytes().assign(count, value); }
    void resize(size_t count) { bytes().resize(count); }
    void clear() { bytes().clear(); }
    void pop_back() { bytes().pop_back(); }
    void erase(const uint8_t* first, const uint8_t* last);

    friend bool operator==(const PlaneBytes& a, const PlaneBytes& b);

private:
    std::vector<uint8_t> owned_;
    std::shared_ptr<const void> owner_;
    const uint8_t* first_ = nullptr;
    size_t size_ = 0;
};

}  // namespace slx
