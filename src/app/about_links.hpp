#pragma once

// What the About card's links ask of the host: a web page to open, or the
// licence notices of the libraries the program uses to save.

#include <cstdint>
#include <string_view>

#include "app/host_request.hpp"

namespace slx::about {

// The notices as Markdown, carried in the program.
std::string_view license_notices();

// The About card's web addresses open as links;
// every other kind saves the licence notices.
HostRequest request_for(uint8_t kind);

}  // namespace slx::about
