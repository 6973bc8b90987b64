#pragma once

// The short texts the screens show: clock times, speed factors, the hint of
// every control and the description of every library section. Pure
// functions of their arguments; the wording is the interface's own.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/control_kind.hpp"
#include "ui/now_playing.hpp"

namespace slx::actions {

// A hint sentence and the keys that do the same.
struct HintText {
    std::string_view text;
    std::string_view keys;
    bool operator==(const HintText&) const = default;
};

// "m:ss", or "h:mm:ss" from one hour on; negative times read "0:00".
std::string format_duration(int64_t us);

// The factor with at most two decimals and a "×": "0.25×", "1×", "1.5×".
std::string format_speed(float speed);

// The hint of a control of the player's bar or the library's bottom bar. The
// player passes library_shown false and section 1.
HintText tooltip(ControlKind kind, const NowPlaying& np, bool library_shown, uint8_t section);

// The description and key of a library section; unknown codes read as Now playing.
HintText section_blurbs(uint8_t section);

}  // namespace slx::actions
