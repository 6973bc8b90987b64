#include "testing/support.hpp"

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

}  // namespace slx::test
