#pragma once

// Full Unicode upper-casing for headings: one character may become several
// ("straße" gives "STRASSE"). The table is frozen like the core's lower-casing.

#include <string>
#include <string_view>

namespace slx::ui {

std::string upper_case(std::string_view text);

}  // namespace slx::ui
