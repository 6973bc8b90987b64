// The tag form's App side: what it opens with for a track or an album, and a
// save turned into a batch of per-file edits that the tag-save runner
// carries out over the next frames.

#include <utility>

#include "app/app.hpp"
#include "app/messages.hpp"
#include "app/tag_values.hpp"
#include "host/folder_write.hpp"
#include "host/host_state.hpp"
#include "ui/library/tag_form.hpp"

namespace slx {
namespace {

// Shown when an edit or a save is asked for while an earlier tag save is still running.
constexpr std::string_view still_saving = "Still saving the last edit";

}  // namespace

// Answers nullopt when the track's root index lies past the library's roots; otherwise it answers
// that root's key.
std::optional<std::string> App::track_root_path(const Track& track) const {
    if (track.root >= library.roots.size()) return std::nullopt;
    return library.roots[track.root].key;
}

// One id for a track and an album's track ids. An unknown album and any other target kind give an
// empty list.
std::vector<uint32_t> App::tag_target_tracks(LibraryTarget target) const {
    switch (target.kind) {
        case TargetKind::Track: return {target.id};
        case TargetKind::Album: {
            const Album* album = library.find_album(target.id);
            return album ? album->track_ids : std::vector<uint32_t>{};
        }
        default: return {};
    }
}

// Opens the tag form, keeping only tracks that still exist in the library.
void App::edit_tags(const HostState& host, LibraryTarget target, int64_t now_us) {
    std::vector<const Track*> tracks;
    for (const uint32_t id : tag_target_tracks(target)) {
        if (const Track* track = library.find_track(id)) tracks.push_back(track);
    }
    // A target with no tracks returns before the busy check, so an unknown target does nothing and
    // shows no message even during a save.
    if (tracks.empty()) return;
    if (tag_save) {
        show_message(std::string(still_saving), now_us);
        return;
    }
    TagFormSpec spec;
    // Whether saving is blocked is judged from the first track's folder; a track with an unknown
    // root gives an empty key to check.
    spec.save_block = storage::check_folder_key(host, track_root_path(*tracks.front()).value_or(std::string()));
    if (target.kind == TargetKind::Album) {
        const Album* album = library.find_album(target.id);
        spec.heading = "Edit album tags";
        // For example, two tracks in an album named Blue give "2 songs · Blue".
        spec.subtitle = plural(tracks.size(), "song", "songs") + " · " + (album ? album->name : std::string());
        spec.fields = tag_values::album_fields(tracks);
        spec.kind = TagFormKind::Album;
    } else {
        spec.heading = "Edit tags";
        spec.subtitle = std::string(tracks.front()->file_name());
        spec.fields = tag_values::track_fields(*tracks.front());
        spec.kind = TagFormKind::Track;
    }
    spec.id = target.id;
    // The cover shown is the art key of the first track, in target order, whose key is nonzero; 0
    // means that track has no art.
    for (const Track* track : tracks) {
        if (track->art != 0) {
            spec.cover_key = track->art;
            break;
        }
    }
    // A picture picked for an earlier form is dropped, so it cannot go with this one's save.
    pending_cover.reset();
    lib_ui::open_tag_form(ui, std::move(spec));
}

void App::save_tag_edit(const lib_request::SaveTagEdit& request, int64_t now_us) {
    if (tag_save) {
        show_message(std::string(still_saving), now_us);
        return;
    }
    // The form's album flag maps back to an album target, and any other form kind maps to a track.
    const TargetKind kind = request.kind == TagFormKind::Album ? TargetKind::Album : TargetKind::Track;
    const std::vector<uint32_t> ids = tag_target_tracks({kind, request.id});
    tag_values::Changes changes = tag_values::changes(request.edits);
    // The picked picture goes with this save, whatever it does with it.
    std::optional<PendingCover> cover = std::exchange(pending_cover, std::nullopt);
    // Remove clears the cover. Replace sets it only when a picture was picked; otherwise the cover
    // is left as it is.
    if (request.cover_action == CoverAction::Remove) {
        changes.edit.cover = Edit<CoverPicture>::clear();
    } else if (request.cover_action == CoverAction::Replace && cover) {
        changes.edit.cover = Edit<CoverPicture>::set({std::move(cover->media_type), std::move(cover->bytes)});
    }
    // A save that changes nothing makes no batch and shows no message.
    if (tag_values::changes_nothing(changes.edit)) return;
    TagEditBatch batch;
    batch.update = std::move(changes.update);
    batch.edit = std::move(changes.edit);
    for (const uint32_t id : ids) {
        const Track* track = library.find_track(id);
        // Tracks that have left the library since the form opened are skipped and not reported.
        if (track == nullptr) continue;
        const std::string file_name(track->file_name());
        // A file is written only when the track has a known root and a file path. Any other track
        // goes straight into failed with its reason.
        if (track->root < library.roots.size() && !track->file_path.empty()) {
            const std::string& key = library.roots[track->root].key;
            batch.work.push_back({key, track->path, track->file_path, file_name, track->duration, id});
            // folders is a set, so a root shared by many tracks is recorded once.
            batch.folders.insert(key);
        } else {
            batch.failed.emplace_back(file_name, "its folder is not connected right now");
        }
    }
    // While tag_save holds this batch, both edit_tags and save_tag_edit refuse new work with the
    // still-saving message.
    tag_save = std::move(batch);
    show_message(std::string(saving_tags_text), now_us);
}

}  // namespace slx
