#pragma once

// Helpers shared by the tests of the demuxers and everything above them.

#include <cstdint>
#include <memory>
#include <vector>

#include "demux/demuxer.hpp"
#include "demux/media_source.hpp"
#include "testing/core_support.hpp"

namespace slx::test {

// A memory source that records every read it is asked for.
class RecordingSource final : public MediaSource {
public:
    struct Read {
        uint64_t offset;
        size_t size;
    };

    explicit RecordingSource(std::vector<uint8_t> data) : data_(std::move(data)) {}

    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
        reads.push_back({offset, dst.size()});
        if (fail_reads) return std::unexpected(std::string("Input/output error (os error 5)"));
        return inner_.read_at(offset, dst);
    }
    std::optional<uint64_t> length() override { return data_.size(); }

    std::vector<Read> reads;
    bool fail_reads = false;

private:
    std::vector<uint8_t> data_;
    MemorySource inner_{std::make_shared<const std::vector<uint8_t>>(data_)};
};

// A memory source that does not tell its length, as a pipe or a stream.
class NoLengthSource final : public MediaSource {
public:
    explicit NoLengthSource(std::vector<uint8_t> data)
        : inner_(std::make_shared<const std::vector<uint8_t>>(std::move(data))) {}

    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
        return inner_.read_at(offset, dst);
    }
    std::optional<uint64_t> length() override { return std::nullopt; }

private:
    MemorySource inner_;
};

// A demuxer over bytes in memory.
MediaResult<Demuxer> open_bytes(std::vector<uint8_t> bytes, bool fast_open = false);

// Every packet up to the end of the stream, or the first error.
MediaResult<std::vector<Packet>> read_all_packets(Demuxer& demuxer);

}  // namespace slx::test
