#include "testing/core_support.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace slx::test {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string testdata(std::string_view relative) {
    const char* dir = std::getenv("SLX_TESTDATA_DIR");
    return std::string(dir ? dir : SLX_TESTDATA_DIR) + "/" + std::string(relative);
}

std::vector<uint8_t> read_testdata(std::string_view relative) { return read_file(testdata(relative)); }

std::vector<std::string> read_testdata_lines(std::string_view relative) {
    std::ifstream in(testdata(relative));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t sweep_size(size_t quick, size_t full) {
    const char* value = std::getenv("SLX_FULL_SWEEPS");
    return value && std::string_view(value) == "1" ? full : quick;
}

}  // namespace slx::test
