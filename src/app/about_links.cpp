/*
 * Exposes the licence notices embedded in read-only data as a string view, and turns an About link
 * kind into a host request to open its address or to save those notices.
 */
#include "app/about_links.hpp"

#include <string>

#include "ui/library/about_card.hpp"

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

std::string_view license_notices() {
    // The length is the distance between the two labels around the included file.
    return {slx_license_notices_begin, static_cast<size_t>(slx_license_notices_end - slx_license_notices_begin)};
}

HostRequest request_for(uint8_t kind) {
    if (const std::optional<std::string_view> address = lib_ui::about_link_address(kind))
        return host_request::OpenLink{std::string(*address)};
    // Any kind without an address saves a Markdown file; the content callback ignores its argument
    // and copies the notices.
    return host_request::SaveFile{"solvane-licenses.md", "text/markdown",
                                  [](std::string_view) { return std::string(license_notices()); }};
}

}  // namespace slx::about
