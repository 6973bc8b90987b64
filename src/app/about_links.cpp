#include "app/about_links.hpp"

#include <array>
#include <string>

// SLX_LICENSES_FILE, made by tools/licenses/make_licenses.py, assembled into read-only data.
__asm__(
    ".pushsection .rodata.slx_license_notices,\"a\",@progbits\n"
    "slx_license_notices_begin:\n.incbin \"" SLX_LICENSES_FILE
    "\"\nslx_license_notices_end:\n"
    ".popsection\n");

extern "C" {
extern const char slx_license_notices_begin[], slx_license_notices_end[];
}

namespace slx::about {

namespace {

struct Link {
    uint8_t kind;
    std::string_view target;
};

constexpr std::array links{
    Link{0, "https://solvane.org/"},
    Link{4, "https://solvane.org/"},
    Link{1, "https://mastodon.social/@solvane"},
    Link{5, "https://github.com/solvane/solvane/issues"},
};

}  // namespace

std::string_view license_notices() {
    return {slx_license_notices_begin, static_cast<size_t>(slx_license_notices_end - slx_license_notices_begin)};
}

HostRequest request_for(uint8_t kind) {
    for (const Link& link : links) {
        if (link.kind == kind) return host_request::OpenLink{std::string(link.target)};
    }
    const std::string_view notices = license_notices();
    return host_request::SaveFile{"solvane-licenses.md", "text/markdown",
                                  std::vector<uint8_t>(notices.begin(), notices.end())};
}

}  // namespace slx::about
