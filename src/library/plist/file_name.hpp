#pragma once

// A playlist's name made fit to suggest as a file name on any desktop.

#include <string>
#include <string_view>

namespace slx::library {

// Letters and digits of any script, spaces, "-" and "_" kept; every other
// character, a path separator or a control character among them, becomes
// one "_". Invalid UTF-8 counts as other characters.
std::string safe_file_name(std::string_view name);

}  // namespace slx::library
