#pragma once

// The tag texts and the cover of the playing item, made once per item and
// readiness change.

#include <cstdint>
#include <optional>
#include <string>

#include "library/art/art.hpp"

namespace slx {

struct CoverView {
    // Whom the view was made for.
    enum class State : uint8_t { NotReady = 0, Ready = 1, NoItem = 2 };

    std::string title;
    std::string artist;
    std::string album;
    std::optional<art::Picture> cover;  // within a 640-pixel box
    uint32_t entry_id = 0;
    State state = State::NoItem;

    static constexpr uint32_t cover_box = 640;
};

}  // namespace slx
