#pragma once

// What a save writes, made once the folder it goes into is known: a play
// list names its files relative to that folder.

#include <functional>
#include <string>
#include <string_view>

namespace slx {

using SaveText = std::function<std::string(std::string_view folder)>;

}  // namespace slx
