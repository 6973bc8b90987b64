// Following the item as it becomes ready: its cover view and the screen it
// is shown on; and covers handed in for the tag form.

#include <algorithm>

#include "app/app.hpp"
#include "app/cover_check.hpp"
#include "ui/library/tag_form.hpp"

namespace slx {

namespace {

// Ready for the cover and the screen: the duration is known, or the item
// failed, or it is ready.
bool media_settled(const SessionShared& shared) { return shared.duration || shared.error || shared.ready; }

}  // namespace

void App::refresh_cover() {
    if (!playback_.session) {
        if (cover_view.state != CoverView::State::NoItem) cover_view = CoverView{};
        return;
    }
    const bool ready = media_settled(*playback_.session->shared);
    const uint32_t entry = playback_.session->entry_id;
    const bool unchanged = cover_view.state != CoverView::State::NoItem && cover_view.entry_id == entry &&
                           ready == (cover_view.state == CoverView::State::Ready);
    if (unchanged) return;
    cover_view = CoverView{};
    cover_view.entry_id = entry;
    if (!ready) {
        cover_view.state = CoverView::State::NotReady;
        return;
    }
    const MediaTags tags = playback_.session->media_info();
    if (tags.cover) cover_view.cover = art::decode_picture(tags.cover->data, CoverView::cover_box);
    cover_view.title = tags.title.value_or("");
    cover_view.artist = tags.artist.value_or("");
    cover_view.album = tags.album.value_or("");
    cover_view.state = CoverView::State::Ready;
}

// Waits until the item is settled, then decides once: an item with a video
// track shows the player, any other the library's Now playing; a failed
// item leaves the screen as it is.
void App::pick_screen_for_media() {
    if (!pick_screen || !playback_.session) return;
    const SessionShared& shared = *playback_.session->shared;
    if (!media_settled(shared)) return;
    pick_screen = false;
    if (shared.error && !shared.ready) return;
    if (item_has_video(shared)) {
        ui.lib.set_mode(ui, LibFace::Player);
    } else {
        ui.lib.show_section(ui, LibSection::NowPlaying);
    }
}

bool App::item_has_video(const SessionShared& shared) {
    return shared.video_track ||
           std::ranges::any_of(shared.tracks, [](const TrackInfo& t) { return t.kind == TrackKind::Video; });
}

// Covers only go to the tag form; while it is not open the bytes are let go.
void App::accept_cover_drop(std::string_view name, std::vector<uint8_t> bytes, int64_t now_us) {
    if (!ui.lib.tag_form) return;
    cover_check::Verdict verdict = cover_check::check(bytes);
    if (!verdict.refusal.empty()) {
        show_message(std::move(verdict.refusal), now_us);
        return;
    }
    pending_cover = PendingCover{std::move(verdict.media_type), std::move(bytes)};
    lib_ui::choose_tag_cover(ui, std::string(name));
}

}  // namespace slx
