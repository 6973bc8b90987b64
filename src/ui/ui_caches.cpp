#include "ui/ui_caches.hpp"

#include <utility>

namespace slx {

void UiCaches::reset(std::unique_ptr<FontLoader> loader) {
    fonts.set_fallback(std::move(loader));
    // Characters missing before may now be drawn from the new faces.
    subtitles = ui::SubtitleCache();
}

}  // namespace slx
