#include "testing/support.hpp"

#include <cstdlib>

namespace slx::test {

std::string testdata(std::string_view relative) {
    const char* dir = std::getenv("SLX_TESTDATA_DIR");
    return std::string(dir ? dir : SLX_TESTDATA_DIR) + "/" + std::string(relative);
}

}  // namespace slx::test
