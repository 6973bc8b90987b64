#pragma once

#include <string_view>

#include "update/app_id.hpp"

namespace slx::host {

// The application identifier, the one the updater's menu entry is named by.
inline constexpr std::string_view app_id = update::app_id;

}  // namespace slx::host
