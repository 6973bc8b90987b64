/*
 * Decodes PGS segments into a PgsState and renders its current composition. decode_segments walks
 * the type/size/payload segments and routes palette, object and composition definitions to
 * handlers that report whether they changed the state. An end-of-display-set segment, or the end
 * of data after a composition, triggers render_composition. Palettes and object bytes are held
 * through shared_ptr so rendered regions can point at them, and unshare copies before any change
 * so earlier bitmaps keep their pixels. render_composition returns last_render while nothing has
 * changed, so repeated end segments give the same bitmap pointer.
 */
#include "subs/pgs.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"

namespace slx::pgs {

namespace {

enum SegmentType : uint8_t {
    palette_definition = 0x14,
    object_definition = 0x15,
    presentation_composition = 0x16,
    end_of_display_set = 0x80,
};

// Reads a big-endian 16-bit value; the caller must ensure that at + 1 is in range.
uint16_t be16(std::span<const uint8_t> p, size_t at) { return static_cast<uint16_t>(p[at] << 8 | p[at + 1]); }

// A shared value made private before it changes.
template <class T>
T& unshare(std::shared_ptr<T>& value) {
    // A use count above 1 means a rendered region still holds the value. It is copied and
    // repointed so the change reaches only the state; with a count of 1 the value is edited in
    // place.
    if (value.use_count() > 1) value = std::make_shared<T>(*value);
    return *value;
}

bool define_palette(PgsState& state, std::span<const uint8_t> p) {
    // Returning false means the state did not change, so changed stays as it was.
    if (p.empty()) return false;
    const uint8_t id = p[0];
    auto found = state.palettes.find(id);
    if (found == state.palettes.end()) {
        // New ids past max_palettes are refused, but existing ids can still be updated.
        if (state.palettes.size() >= max_palettes) return false;
        found = state.palettes.emplace(id, std::make_shared<PgsPalette>()).first;
    }
    PgsPalette& palette = unshare(found->second);
    // Entries start at byte 2 and take 5 bytes each: the index followed by four values. A trailing
    // partial entry is ignored, and entries never set keep their default, which renders
    // transparent.
    for (size_t at = 2; at + 5 <= p.size(); at += 5) palette[p[at]] = {p[at + 1], p[at + 2], p[at + 3], p[at + 4]};
    return true;
}

bool define_object(PgsState& state, std::span<const uint8_t> p) {
    constexpr uint8_t first_fragment = 0x80, last_fragment = 0x40;
    if (p.size() < 4) return false;
    const uint16_t id = be16(p, 0);
    const uint8_t flags = p[3];
    if (flags & first_fragment) {
        // In a first fragment, width is read at byte 7, height at byte 9, and the coded data
        // begins at byte 11.
        if (p.size() < 11) return false;
        const uint32_t width = be16(p, 7), height = be16(p, 9);
        // For example, 4096 × 1024 = 4,194,304 pixels is accepted, while 4096 × 1025 is refused. A
        // refused definition also erases any object with that id, and the return value reports
        // whether the erase changed anything.
        if (width == 0 || height == 0 || width > max_object_side || height > max_object_side ||
            size_t{width} * height > max_object_pixels) {
            return state.objects.erase(id) > 0;
        }
        // When the table is full, only ids already present can be redefined.
        if (state.objects.size() >= max_objects && !state.objects.contains(id)) return false;
        const auto bytes = p.subspan(11);  // a segment holds less than max_object_data
        // Assigning a new vector, rather than editing the old one, leaves regions that share the
        // old bytes untouched.
        state.objects[id] = PgsObject{std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), width, height,
                                      (flags & last_fragment) != 0};
        return true;
    }
    const auto found = state.objects.find(id);
    // A continuation only extends an object whose first fragment arrived and whose last fragment
    // has not.
    if (found == state.objects.end() || found->second.complete) return false;
    PgsObject& object = found->second;
    const auto more = p.subspan(4);
    // Growth past max_object_data is refused as a whole. For example, 65,000-byte chunks stop once
    // the next one would exceed 4,194,304 bytes.
    if (object.data->size() + more.size() > max_object_data) return false;
    // A region rendered earlier keeps the bytes it was made from.
    auto& data = unshare(object.data);
    data.insert(data.end(), more.begin(), more.end());
    object.complete = (flags & last_fragment) != 0;
    return true;
}

bool define_composition(PgsState& state, std::span<const uint8_t> p) {
    constexpr uint8_t epoch_start = 0x80, cropped_flag = 0x80;
    if (p.size() < 11) return false;
    // The composition layout is read as follows: video size at bytes 0 and 2, the epoch flag in
    // byte 7, the palette id at 9, and the object count at 10. Each object entry is 8 bytes, plus
    // 8 more when cropped.
    state.video_width = be16(p, 0);
    state.video_height = be16(p, 2);
    if (p[7] & epoch_start) {
        // An epoch start forgets every object and palette, so compositions that refer to them
        // render nothing until they are redefined.
        state.objects.clear();
        state.palettes.clear();
    }
    state.palette_id = p[9];
    state.composition.clear();
    // pending is set even for an empty composition, so the render can yield a Clear.
    state.pending = true;
    ByteCursor in(p.subspan(11));
    for (size_t n = 0; n < p[10] && n < max_composition_objects; ++n) {
        const auto id = in.read_u16();
        const auto window_and_flags = in.read_u16();
        const auto x = in.read_u16();
        const auto y = in.read_u16();
        // A cut-short entry ends the list, but the entries read before it are kept.
        if (!id || !window_and_flags || !x || !y) break;
        CompositionObject object{
            .cropped = (*window_and_flags & cropped_flag) != 0, .x = *x, .y = *y, .object_id = *id};
        if (object.cropped) {
            const auto cx = in.read_u16(), cy = in.read_u16(), cw = in.read_u16(), ch = in.read_u16();
            if (!cx || !cy || !cw || !ch) break;
            object.crop_x = *cx;
            object.crop_y = *cy;
            object.crop_width = *cw;
            object.crop_height = *ch;
        }
        state.composition.push_back(object);
    }
    return true;
}

}  // namespace

Outcome render_composition(PgsState& state) {
    // Nothing renders before the first composition.
    if (!state.pending) return NothingNew{};
    // When no segment changed anything, the previous outcome is returned, sharing the same bitmap
    // pointer.
    if (!state.changed) return state.last_render;
    state.changed = false;
    // An empty composition becomes a Clear, which ends the pictures still showing.
    if (state.composition.empty()) return state.last_render = Clear{};

    // Widths below 1280 use BT.601 and wider videos use BT.709, so 1279 gives 601 and 1280 gives
    // 709.
    const YuvMatrix matrix = state.video_width < 1280 ? YuvMatrix::Bt601 : YuvMatrix::Bt709;
    const auto palette = state.palettes.find(state.palette_id);
    std::vector<BitmapRegion> regions;
    for (const CompositionObject& placed : state.composition) {
        const auto found = state.objects.find(placed.object_id);
        // A placement whose object or palette is missing is skipped.
        if (found == state.objects.end() || palette == state.palettes.end()) continue;
        const PgsObject& object = found->second;
        // An incomplete object that has some data still renders what has arrived.
        if (!object.complete && object.data->empty()) continue;
        uint32_t x0 = 0, y0 = 0, w = object.width, h = object.height;
        if (placed.cropped) {
            // The crop is clamped to the object. For example, a crop x of 50 on a 40-wide object
            // gives x0 = 40 and w = 0, so the region is skipped. A crop of (10, 10, 50, 20) on 40
            // × 40 gives a 30 × 20 region placed at offset (10, 10).
            x0 = std::min(placed.crop_x, object.width);
            y0 = std::min(placed.crop_y, object.height);
            w = std::min(object.width - x0, placed.crop_width);
            h = std::min(object.height - y0, placed.crop_height);
        }
        if (w == 0 || h == 0) continue;
        // The region holds the bytes and palette as they are now: later
        // segments copy before they change either.
        regions.push_back(
            BitmapRegion{PictureSource{object.data, palette->second, object.width, object.height, x0, y0, matrix},
                         static_cast<int32_t>(placed.x + x0), static_cast<int32_t>(placed.y + y0), w, h});
    }
    // When every placement is skipped the result is NothingNew, which is also stored as
    // last_render.
    if (regions.empty()) return state.last_render = NothingNew{};
    return state.last_render = std::make_shared<const SubtitleBitmap>(
               SubtitleBitmap{std::move(regions), std::max<uint32_t>(state.video_width, 1),
                              std::max<uint32_t>(state.video_height, 1)});
}

Outcome decode_segments(PgsState& state, std::span<const uint8_t> data) {
    // Fewer than 3 bytes cannot hold a segment header.
    if (data.size() < 3) return NothingNew{};
    size_t at = 0, declared_end = 0;
    while (at + 3 <= data.size()) {  // `at` may lie past the end after a long declared size
        const uint8_t type = data[at];
        const size_t size = be16(data, at + 1);
        // The payload is clamped to the bytes present, but declared_end follows the declared size,
        // so an overlong size ends the loop.
        const auto payload = data.subspan(at + 3, std::min(size, data.size() - at - 3));
        declared_end = at + 3 + size;
        switch (type) {
            case palette_definition: state.changed |= define_palette(state, payload); break;
            case object_definition: state.changed |= define_object(state, payload); break;
            case presentation_composition: state.changed |= define_composition(state, payload); break;
            case end_of_display_set:
                // Segments after it are ignored; rendering again at the end of
                // the data could not give anything else.
                return render_composition(state);
            default: break;  // window definitions and unknown segments
        }
        at = declared_end;
    }
    // With no end segment, a render happens only if a composition has been seen and the last
    // segment reached or passed the end of the data. One or two trailing stray bytes therefore
    // give NothingNew.
    return state.pending && declared_end >= data.size() ? render_composition(state) : NothingNew{};
}

}  // namespace slx::pgs
