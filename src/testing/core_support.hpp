#pragma once

// Helpers for the tests of every module that need nothing above core: byte
// building, committed fixtures and printing errors.

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/tags.hpp"

namespace slx::test {

inline std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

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

// The size of a long sweep of damaged or random input: `quick` by default,
// large enough for the faults such sweeps have found, and `full` when the
// environment sets SLX_FULL_SWEEPS=1.
size_t sweep_size(size_t quick, size_t full);

}  // namespace slx::test

namespace slx {

// Lets GoogleTest print errors as their text.
inline void PrintTo(const MediaError& error, std::ostream* os) { *os << error.to_string(); }

// Lets GoogleTest print a tag record field by field, the cover by its size.
void PrintTo(const MediaTags& tags, std::ostream* os);

}  // namespace slx
