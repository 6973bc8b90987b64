#pragma once

// Helpers shared by the tests of every module.

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "demux/demuxer.hpp"
#include "demux/source.hpp"

namespace slx::test {

inline std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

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

// The parts one after another.
inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The low `width` bytes of `v`, most significant first (be) or least significant first (le).
inline std::vector<uint8_t> be(uint64_t v, int width) {
    std::vector<uint8_t> out;
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

inline std::vector<uint8_t> le(uint64_t v, int width) {
    std::vector<uint8_t> out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

// The path of a committed fixture.
std::string testdata(std::string_view relative);

// The bytes of a committed fixture; empty when it cannot be read.
std::vector<uint8_t> read_testdata(std::string_view relative);

// The lines of a committed text file, without their line ends.
std::vector<std::string> read_testdata_lines(std::string_view relative);

// A demuxer over bytes in memory.
MediaResult<Demuxer> open_bytes(std::vector<uint8_t> bytes, bool fast_open = false);

// Every packet up to the end of the stream, or the first error.
MediaResult<std::vector<Packet>> read_all_packets(Demuxer& demuxer);

}  // namespace slx::test

namespace slx {

// Lets GoogleTest print errors as their text.
inline void PrintTo(const MediaError& error, std::ostream* os) { *os << error.to_string(); }

}  // namespace slx
