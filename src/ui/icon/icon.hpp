#pragma once

// The built-in outline icons: path texts on a 24-unit grid stroked with a
// 2-unit round pen, rasterised once per pixel size into a coverage mask that
// the caller's cache keeps, then blended in any colour.

#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "ui/gfx/canvas.hpp"

namespace slx {

enum class Icon : uint8_t {
    Play,
    Pause,
    Previous,
    Next,
    Rewind,
    FastForward,
    VolumeHigh,
    VolumeLow,
    VolumeMuted,
    EnterFullscreen,
    ExitFullscreen,
    FolderOpen,
    Subtitles,
    SoundBars,
    Gauge,
    Close,
    Check,
    ChevronRight,
    ExclamationCircle,
    Sliders,
    Spinner,
    Film,
    List,
    Music,
    Disc,
    Microphone,
    Playlist,
    Search,
    AddToList,
    Plus,
    Shuffle,
    Repeat,
    RepeatOne,
    RepeatOff,
    Library,
    FolderPlus,
    Download,
    Upload,
    Trash,
    Edit,
    ArrowUp,
    ArrowDown,
    ChevronLeft,
    More,
    Folder,
    Info,
    Sparkles,
    ListArrow,
    Refresh,
    Warning,
    ChevronDown,
    Squiggle,
    Grid,
    Home,
    Heart,
    History,
    Menu,
    ExternalLink,
    Tag,
};

namespace icon {

inline constexpr size_t icon_count = 59;

struct MaskKey {
    Icon icon = Icon::Play;
    uint32_t size = 0;
    bool filled = false;
    auto operator<=>(const MaskKey&) const = default;
};

// Masks of n x n coverage bytes by (icon, pixel size, filled); owned by the
// screens, only ever added to.
using MaskCache = std::map<MaskKey, std::vector<uint8_t>>;

// Sizes are capped here so that no size can ask for a mask by the gigabyte.
inline constexpr uint32_t max_pixel_size = 1024;

// Draws the icon centred on (x, y), size pixels square, in the colour (a draw
// word) and opacity; filled also fills the paths' inside (the play icon).
void render(MaskCache& cache, Canvas& canvas, Icon icon, float x, float y, float size, uint32_t color, bool filled,
            float opacity);

// The icon's path texts.
std::span<const std::string_view> path_texts(Icon icon);

// The coverage mask of an icon at n pixels.
std::vector<uint8_t> rasterize(Icon icon, uint32_t n, bool filled);

}  // namespace icon
}  // namespace slx
