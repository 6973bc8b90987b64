#pragma once

// The random-access byte source every container reader reads from.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slx {

class MediaSource {
public:
    virtual ~MediaSource() = default;

    // Copies up to dst.size() bytes at `offset` into the front of `dst` and
    // answers the count: fewer at the end, 0 at or past it. A failure of the
    // underlying storage answers its error text.
    virtual std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) = 0;

    // The total length in bytes, when known.
    virtual std::optional<uint64_t> length() = 0;
};

// Bytes in memory shared with their producer (the tag editor keeps its share).
class MemorySource final : public MediaSource {
public:
    explicit MemorySource(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}

    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override;
    std::optional<uint64_t> length() override { return bytes_->size(); }

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace slx
