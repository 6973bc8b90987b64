/*
 * Holds the out-of-line comparisons for the library screen's records and the saturating conversion
 * used to fill a view key's lengths. same_target matches two hits by kind and only the payload
 * that kind carries. ViewKey equality decides whether a cached view still fits or must be rebuilt.
 */
#include "ui/library/records.hpp"

#include <cmath>

namespace slx {

bool same_target(const LibHit& a, const LibHit& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case HitKind::RailEntry:
        case HitKind::ModeSwitch:
        case HitKind::Column:
        case HitKind::LabelButton:
        case HitKind::BarControl:
        case HitKind::VizControl:
        case HitKind::TagButton: return a.sub == b.sub;
        case HitKind::FolderRow:
        case HitKind::Row:
        case HitKind::RowPlay:
        case HitKind::RowHeart:
        case HitKind::UpNextRow:
        case HitKind::TagField: return a.index == b.index;
        case HitKind::MenuHit: return a.index == b.index && a.sub_index == b.sub_index;
        // The listed kinds are compared by their payload field, and MenuHit by both the menu and
        // its row; every other kind carries no payload, so a matching kind alone names the same
        // target.
        default: return true;
    }
}

bool ViewKey::operator==(const ViewKey& o) const {
    // When neither key has an item open, the ids are ignored, so an open_id left behind after
    // closing an item does not force a rebuild.
    const bool same_open = (open_kind == -1 && o.open_kind == -1) || (open_kind == o.open_kind && open_id == o.open_id);
    return same_open && search == o.search && library_changes == o.library_changes &&
           now_playing_changes == o.now_playing_changes && content_width == o.content_width &&
           scale_percent == o.scale_percent && sort_key == o.sort_key && sort_ascending == o.sort_ascending &&
           videos_as_list == o.videos_as_list && video_order == o.video_order && video_ascending == o.video_ascending &&
           start_face == o.start_face && section == o.section;
}

uint32_t saturate_u32(double value) {
    // The negated test also catches NaN, because every comparison with NaN is false; -5, NaN and
    // -infinity all give 0.
    if (!(value > 0)) return 0;
    // Anything at or beyond 2^32 - 1, +infinity included, clamps to the maximum; smaller values
    // truncate toward zero, so 1279.9 gives 1279.
    if (value >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

}  // namespace slx
