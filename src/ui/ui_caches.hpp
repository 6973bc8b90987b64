#pragma once

// What the screens keep between frames only to draw faster: the font faces
// with their glyphs, the icon masks, the subtitle pictures and layouts, and the decoded
// library covers.
// Dropping any of them changes no pixel, only the time to draw it again.

#include <memory>

#include "host/fonts/font_source.hpp"
#include "subs/picture_cache.hpp"
#include "ui/font/fonts.hpp"
#include "ui/icon/icon.hpp"
#include "ui/library/cover_thumbs.hpp"
#include "ui/player/subtitle_cache.hpp"

namespace slx {

struct UiCaches {
    // The built-in faces loaded, every cache empty.
    UiCaches() : fonts(Fonts::load()) {}

    // Installs the host's source of system faces into the fonts; characters
    // that no face had are looked up again through it.
    void reset(std::unique_ptr<FontLoader> loader);

    Fonts fonts;
    icon::MaskCache icons;
    subs::PictureCache picture_cache;  // picture subtitles, expanded when drawn
    ui::SubtitleCache subtitles;       // styled and plain subtitles kept between frames
    CoverCache covers;                 // the library's thumbnails, decoded
};

}  // namespace slx
