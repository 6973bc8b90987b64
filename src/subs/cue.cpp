/*
 * Defines equality for the cue model and keeps a track's cue list sorted by start time. append_cue
 * inserts one cue at a time after every cue with the same or an earlier start, and skips it if a
 * same-start neighbour is already the same cue. finish_cues caps and sorts a whole parsed list.
 * active_cues relies on that order to binary-search the cues that have started.
 */
#include "subs/cue.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace slx {

bool PictureSource::operator==(const PictureSource& other) const {
    // Each side matches when the pointers are equal, both null included, or when both are set and
    // their content is equal.
    const auto same_rle = rle == other.rle || (rle && other.rle && *rle == *other.rle);
    const auto same_palette = palette == other.palette || (palette && other.palette && *palette == *other.palette);
    return same_rle && same_palette && object_width == other.object_width && object_height == other.object_height &&
           crop_x == other.crop_x && crop_y == other.crop_y && matrix == other.matrix;
}

// Unlike same_cue, this also compares end times.
bool Cue::operator==(const Cue& other) const { return end_us == other.end_us && subs::same_cue(*this, other); }

namespace subs {

namespace {

// The number of cues that start at or before t.
size_t first_start_after(const std::vector<Cue>& cues, int64_t t) {
    // This is correct only on a list sorted by start_us.
    return static_cast<size_t>(std::ranges::upper_bound(cues, t, std::less<>{}, &Cue::start_us) - cues.begin());
}

}  // namespace

bool same_bitmap(const std::shared_ptr<const SubtitleBitmap>& a, const std::shared_ptr<const SubtitleBitmap>& b) {
    return a == b || (a && b && *a == *b);
}

bool same_cue(const Cue& a, const Cue& b) {
    return a.start_us == b.start_us && a.text == b.text && a.ass == b.ass && same_bitmap(a.bitmap, b.bitmap);
}

void cap_text(std::string& text) {
    if (text.size() > max_cue_text_bytes) text.resize(utf8::truncate(text, max_cue_text_bytes).size());
}

void append_cue(std::vector<Cue>& cues, Cue cue) {
    if (cues.size() >= max_cues) return;
    cap_text(cue.text);
    // Inserting after every cue with the same start keeps cues with equal starts in the order they
    // arrived.
    const size_t i = first_start_after(cues, cue.start_us);
    // A crafted stream can give every cue one start; the walk stays bounded,
    // and a duplicate further back only costs a cue that draws over itself.
    for (size_t j = i, walked = 0; j > 0 && walked < active_lookback; --j, ++walked) {
        const Cue& earlier = cues[j - 1];
        if (earlier.start_us != cue.start_us) break;
        if (same_cue(earlier, cue)) return;
    }
    cues.insert(cues.begin() + static_cast<std::ptrdiff_t>(i), std::move(cue));
}

std::vector<Cue> finish_cues(std::vector<Cue> cues) {
    // The first max_cues are kept in input order, before sorting.
    if (cues.size() > max_cues) cues.resize(max_cues);
    for (Cue& cue : cues) cap_text(cue.text);
    // The stable sort keeps file order among cues with equal starts.
    std::ranges::stable_sort(cues, std::less<>{}, &Cue::start_us);
    return cues;
}

std::vector<std::reference_wrapper<const Cue>> active_cues(const std::vector<Cue>& cues, int64_t t) {
    std::vector<std::reference_wrapper<const Cue>> taken;
    const size_t u = first_start_after(cues, t);
    // Only the last active_lookback cues that started are checked for whether they still show.
    const size_t first = u > active_lookback ? u - active_lookback : 0;
    for (size_t i = first; i < u; ++i) {
        // The end time is exclusive, so a cue ending exactly at t does not show.
        if (cues[i].end_us > t) taken.emplace_back(cues[i]);
    }
    const auto layer = [](const Cue& c) { return c.ass ? c.ass->layer : 0; };
    // The stable sort keeps start order within each layer.
    std::ranges::stable_sort(taken, [&](const Cue& a, const Cue& b) { return layer(a) < layer(b); });
    return taken;
}

}  // namespace subs
}  // namespace slx
