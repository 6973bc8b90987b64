/*
 * Carries subtitle work over from one frame to the next. place keeps each styled cue's laid-out
 * lines while its layout, picture rectangle and scale match, and places them again every frame.
 * plain_lines breaks plain text again only when the text, size or limit change. draw_layered
 * rebuilds the blended layer only when its key changes; the key is the canvas size, each cue's
 * serial and each line's position. place must run before draw_layered in a frame, because that key
 * is read from the lines place has just positioned.
 */
#include "ui/player/subtitle_cache.hpp"

#include <algorithm>
#include <cstring>

#include "ui/ui_state.hpp"

namespace slx::ui {

namespace {

// Floats are compared exactly, so any change in the picture rectangle, however small, lays the cue
// out again.
bool same_rect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A cue with any underlined or struck-out run cannot go through the layer, which holds no bars.
bool has_bars(const AssLayout& ass) {
    for (const auto& line : ass.lines)
        for (const StyledRun& run : line)
            if (run.underline || run.strikeout) return true;
    return false;
}

}  // namespace

// Entries reused or built this frame collect in kept, and placed_ is replaced by it at the end, so
// entries of cues that no longer show are freed. Each PlacedCue stays at one address while it
// moves between the vectors, so its pieces' run pointers into its own ass stay valid. out gets one
// slot per cue, null for bitmap or non-ASS cues, so its indexes match the cue list.
std::vector<const PlacedCue*> SubtitleCache::place(UiState& ui, const std::vector<Cue>& cues, const Rect& picture,
                                                   float bar_top) {
    std::vector<std::unique_ptr<PlacedCue>> kept;
    std::vector<const PlacedCue*> out;
    SubtitleStacks stacks;
    for (const Cue& cue : cues) {
        if (cue.bitmap || !cue.ass) {
            out.push_back(nullptr);
            continue;
        }
        const auto same = [&](const std::unique_ptr<PlacedCue>& p) {
            return p && same_rect(p->picture, picture) && p->scale == ui.scale && p->ass == *cue.ass;
        };
        // The same cue mostly sits where it sat in the last frame's list.
        const size_t i = out.size();
        auto found = i < placed_.size() && same(placed_[i]) ? placed_.begin() + ptrdiff_t(i)
                                                            : std::find_if(placed_.begin(), placed_.end(), same);
        std::unique_ptr<PlacedCue> entry;
        if (found != placed_.end()) {
            entry = std::move(*found);
        } else {
            entry = std::make_unique<PlacedCue>();
            // The layout is copied into the entry before its lines are built, because the built
            // pieces point at runs inside entry->ass.
            entry->ass = *cue.ass;
            entry->picture = picture;
            entry->scale = ui.scale;
            entry->lines = styled_cue_lines(ui, entry->ass, picture);
            // A fresh serial for every new layout changes the layer key even if the new lines land
            // at the same positions.
            entry->serial = next_serial_++;
            entry->has_bars = has_bars(entry->ass);
        }
        // Placement runs again even for reused lines, since bar_top and the stacks, which start
        // empty each call, decide where they go this frame.
        if (entry->lines) place_styled_lines(ui, entry->ass, picture, bar_top, stacks, *entry->lines);
        out.push_back(entry.get());
        kept.push_back(std::move(entry));
    }
    placed_ = std::move(kept);
    return out;
}

// Exact comparison of text, size and limit; any difference breaks the whole text again.
const std::vector<PlainLine>& SubtitleCache::plain_lines(Fonts& fonts, std::string_view text, float size, float limit) {
    if (plain_.text != text || plain_.size != size || plain_.limit != limit) {
        plain_.text = std::string(text);
        plain_.size = size;
        plain_.limit = limit;
        plain_.lines = break_plain_lines(fonts, text, size, limit);
    }
    return plain_.lines;
}

bool SubtitleCache::draw_layered(Canvas& canvas, const std::vector<const PlacedCue*>& placed,
                                 const gfx::BlendLayer::Drawing& draw_last_first) {
    // Reset first, so every early return below reports that the layer was not used.
    layer_used_ = false;
    // The key starts with the canvas width and height. Then come each placed cue's serial and one
    // word per line holding the bit patterns of top and x. Comparing bits rather than floats makes
    // a NaN position equal to itself.
    std::vector<uint64_t> key{canvas.width(), canvas.height()};
    const auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    for (const PlacedCue* p : placed) {
        if (!p) continue;
        // One cue with bars sends the whole frame back to direct drawing.
        if (p->has_bars) return false;
        key.push_back(p->serial);
        if (!p->lines) continue;
        for (const StyledLine& l : *p->lines) key.push_back(uint64_t(bits(l.top)) << 32 | bits(l.x));
    }
    if (key != layer_key_) {
        // A failed build is stored under the new key too, so an unchanged frame does not try to
        // build it again.
        layer_built_ = layer_.build(canvas.width(), canvas.height(), draw_last_first);
        layer_key_ = std::move(key);
    }
    if (!layer_built_) return false;
    layer_.apply(canvas);
    layer_used_ = true;
    return true;
}

}  // namespace slx::ui
