// slx-verify-detached KEY DATA SIGNATURE [NOW]: the release signature check
// of a file against an armored public key, for the interoperability test.
// Prints "verified" (status 0) or the refusal's text (status 1).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/verify.hpp"

namespace {

std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: slx-verify-detached KEY DATA SIGNATURE [NOW]\n");
        return 2;
    }
    const auto armored = read_file(argv[1]);
    const auto key = slx::update::read_release_key(std::string(armored.begin(), armored.end()));
    if (!key) {
        std::printf("%s\n", key.error().fmt().c_str());
        return 1;
    }
    const uint64_t now = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : slx::verify::unix_now();
    const auto verified = slx::verify::verify_detached(*key, read_file(argv[2]), read_file(argv[3]), now);
    std::printf("%s\n", verified ? "verified" : verified.error().fmt().c_str());
    return verified ? 0 : 1;
}
