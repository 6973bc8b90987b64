#pragma once

// The EBML element layer of Matroska and WebM: variable-length integers,
// element headers, splitting a payload into its children and the payload
// types. Everything here works on bytes already in memory and never reads.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "core/error.hpp"

namespace slx::mkv {

struct VintValue {
    uint64_t value = 0;  // marker bit removed
    bool known = true;   // false when every value bit is set
    uint8_t len = 0;     // bytes used, 1..8
};

struct ElementHeader {
    uint32_t id = 0;  // marker bits kept: 0x1A45DFA3, 0x18538067, 0xAE ...
    uint64_t size = 0;
    bool size_known = true;
    uint8_t header_len = 0;  // id plus size field
};

// The vint at the start of `bytes`.
MediaResult<VintValue> read_vint(std::span<const uint8_t> bytes);

// The element header at the start of `bytes`.
MediaResult<ElementHeader> read_element_header(std::span<const uint8_t> bytes);

struct Child {
    uint32_t id = 0;
    std::span<const uint8_t> payload;
};

// The children of a payload that splits without error, in file order. The
// split is checked once when it is made; iterating decodes the headers again,
// so a huge payload of tiny elements costs no allocation.
class Children {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Child;
        using difference_type = std::ptrdiff_t;
        using pointer = const Child*;
        using reference = const Child&;

        iterator() = default;
        iterator(std::span<const uint8_t> payload, size_t offset);
        const Child& operator*() const { return child_; }
        const Child* operator->() const { return &child_; }
        iterator& operator++();
        iterator operator++(int) {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return offset_ == other.offset_; }

    private:
        void decode();

        std::span<const uint8_t> payload_;
        size_t offset_ = 0;
        size_t next_ = 0;
        Child child_;
    };

    explicit Children(std::span<const uint8_t> payload) : payload_(payload) {}
    iterator begin() const { return {payload_, 0}; }
    iterator end() const { return {payload_, payload_.size()}; }

private:
    std::span<const uint8_t> payload_;
};

// Splits a payload into its children. A child of stated size that runs past
// the payload is UnexpectedEof; a child of open-ended size takes the rest.
MediaResult<Children> read_children(std::span<const uint8_t> payload);

// Payload types.
uint64_t read_uint(std::span<const uint8_t> payload);     // first min(size, 8) bytes, big-endian
int64_t read_sint(std::span<const uint8_t> payload);      // the same, sign from the first byte
double read_float(std::span<const uint8_t> payload);      // 8 or 4 bytes, else 0.0
std::string read_text(std::span<const uint8_t> payload);  // UTF-8, invalid sequences as U+FFFD
std::string trim_trailing_nuls(std::string text);

}  // namespace slx::mkv
