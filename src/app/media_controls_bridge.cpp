// The bridge to the desktop's media controls: the title shown for a file
// without a title tag. The App's publishing and requests are in
// app/media_controls.cpp.

#include "app/media_controls_bridge.hpp"

namespace slx {

namespace {

constexpr size_t longest_extension = 6;  // the dot included

}  // namespace

namespace media_controls {

std::string title_from_name(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > longest_extension) return name;
    return name.substr(0, dot);
}

}  // namespace media_controls

}  // namespace slx
