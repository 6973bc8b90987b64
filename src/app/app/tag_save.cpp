// The tag-save runner: the batch of a save carried out one file at a time,
// over as many frames as it takes, then one message and a walk of every
// touched folder.

#include <utility>

#include "app/app.hpp"
#include "app/messages.hpp"
#include "app/tag_edit_job.hpp"
#include "host/folder_write.hpp"
#include "host/storage_items.hpp"

namespace slx {
namespace {

// Saves edited tags one file at a time across frames. advance_tag_save takes the batch out of
// tag_save and steps it from Idle to Running, where a TagEditJob on file_jobs_ builds the new
// bytes and posts them to tag_results by track id, then to Writing, where the bytes go to storage.
// It puts the batch back only when it must wait for a later frame. When the work runs out,
// finish_tag_save saves the library, shows one message and asks for a scan of each folder.
// stop_tag_save drops the pending work; abandon_tag_save drops the batch at once.
constexpr std::string_view could_not_open = "it could not be opened";
constexpr std::string_view closing_text = "Still saving tags: Solvane closes when the file being written is done";

// Only the first failure is named. With 0 saved the message adds the read-only hint; with some
// saved and some failed, both counts are given, plus the first failed file and its reason.
std::string outcome_text(const TagEditBatch& batch) {
    if (batch.failed.empty()) return "Saved the tags of " + plural(batch.saved, "song", "songs");
    const auto& [name, reason] = batch.failed.front();
    if (batch.saved == 0) {
        return "Couldn't save the tags of " + name + " (" + reason +
               "). Check that the file isn't read-only or open in another app, then try again.";
    }
    return "Saved " + plural(batch.saved, "song", "songs") + "; " +
           plural(batch.failed.size(), "song was", "songs were") + " not saved (" + name + ": " + reason + ")";
}

// "Saving tags…" stays up while the save runs, unless another message
// shows; it is shown anew before it would fade.
void keep_saving_message(App& app, int64_t now) {
    UiState& ui = app.ui;
    // Returns while another message shows, or while the saving message has more than half its
    // lifetime left. So with no message, or with the saving one in its last half, it is shown
    // again; while waiting this happens at most about once per half lifetime.
    if (ui.toast && (*ui.toast != saving_tags_text || ui.toast_expiry - now > ui_timing::message_lifetime_us / 2))
        return;
    app.show_message(std::string(saving_tags_text), now);
}

}  // namespace

void App::advance_tag_save(HostState& host) {
    // The batch stays out of tag_save for the run and goes back only where it waits. So tag_save
    // is empty while finish_tag_save runs and after the batch ends. tag_save must hold a batch on
    // entry.
    TagEditBatch batch = std::move(*tag_save);
    tag_save.reset();
    // Each pass handles one step, and a break loops on. So a file that fails at once, or finishes
    // within the frame, lets the next file start in the same call.
    for (;;) {
        switch (batch.step) {
            case TagSaveStep::Idle: {
                if (batch.work.empty()) return finish_tag_save(host, std::move(batch));
                TagWorkItem item = std::move(batch.work.front());
                batch.work.pop_front();
                // Taken before the file opens: a file replaced in between
                // then fails the write instead of being written over.
                std::optional<FileStamp> stamp = storage::stamp_of(item.full_path);
                auto source = host::open_media(MediaPath{item.full_path});
                // A failed open or stamp records the file as failed and stays Idle, so the next
                // pass takes the next item.
                if (!source || !stamp) {
                    batch.failed.emplace_back(item.file_name, std::string(could_not_open));
                    break;
                }
                // The job shares tag_results with this runner; the Running step finds its result
                // by track_id.
                file_jobs_.push(std::make_unique<TagEditJob>(std::move(*source), item.file_name, batch.edit,
                                                             tag_results, item.expected_duration, item.track_id));
                batch.current = std::move(item);
                batch.stamp = stamp;
                batch.step = TagSaveStep::Running;
                break;
            }
            case TagSaveStep::Running: {
                const TagWorkItem& item = *batch.current;
                const auto result = std::ranges::find(*tag_results, item.track_id, &TagResult::track_id);
                // No result yet: the batch goes back into tag_save and the call ends until a later
                // frame.
                if (result == tag_results->end()) {
                    tag_save = std::move(batch);
                    return keep_saving_message(*this, host.now_us());
                }
                // The result is moved out and erased, so tag_results keeps only unclaimed results.
                // A string outcome is an error message; otherwise the outcome holds the file's new
                // bytes.
                auto outcome = std::move(result->outcome);
                tag_results->erase(result);
                if (auto* reason = std::get_if<std::string>(&outcome)) {
                    batch.failed.emplace_back(item.file_name, std::move(*reason));
                    batch.step = TagSaveStep::Idle;
                    break;
                }
                // The ticket names the write; Writing polls it on later passes or frames, and the
                // stamp taken before opening goes with it.
                batch.ticket = storage::write_by_key(host, item.folder_key, item.full_path,
                                                     std::get<std::vector<uint8_t>>(std::move(outcome)), batch.stamp);
                batch.step = TagSaveStep::Writing;
                break;
            }
            case TagSaveStep::Writing: {
                auto written = storage::take_write_result(host, batch.ticket);
                if (!written) {
                    tag_save = std::move(batch);
                    return keep_saving_message(*this, host.now_us());
                }
                // On success the library's copy of the track takes batch.update. Storage gets it
                // only when the batch finishes or is abandoned.
                if (*written) {
                    ++batch.saved;
                    library.update_track_tags(batch.current->track_id, batch.update);
                } else {
                    batch.failed.emplace_back(batch.current->file_name, std::move(written->error()));
                }
                batch.current.reset();
                batch.step = TagSaveStep::Idle;
                break;
            }
        }
    }
}

void App::stop_tag_save(HostState& host) {
    if (!tag_save) return;
    // Pending files are dropped; the current file goes on only if it is already being written.
    tag_save->work.clear();
    // A copy still being made is never written.
    if (tag_save->step == TagSaveStep::Running) {
        tag_save->current.reset();
        tag_save->step = TagSaveStep::Idle;
    }
    // With nothing in flight, advancing ends the batch at once, since work is empty. During
    // Writing the batch stays, and a later advance_tag_save finishes it, so the closing message
    // shows meanwhile.
    if (tag_save->step == TagSaveStep::Idle) return advance_tag_save(host);
    show_message(std::string(closing_text), host.now_us());
}

void App::abandon_tag_save(HostState& host) {
    if (!tag_save) return;
    // The batch is dropped with no outcome message and no folder scan. The library is saved only
    // if tags were already applied to it.
    storage::abandon_writes(host);
    const bool saved_any = tag_save->saved > 0;
    tag_save.reset();
    if (!saved_any) return;
    StorageItemStore store(host.storage);
    library.save_all(store, host.now_us());
}

void App::finish_tag_save(HostState& host, TagEditBatch batch) {
    const int64_t now = host.now_us();
    StorageItemStore store(host.storage);
    library.save_all(store, now);
    show_message(outcome_text(batch), now);
    // With nothing saved no file changed, so no scan is requested.
    if (batch.saved == 0) return;
    // std::set keeps the keys in byte order.
    for (const std::string& key : batch.folders) host_requests.emplace_back(host_request::ScanFolder{key});
}

}  // namespace slx
