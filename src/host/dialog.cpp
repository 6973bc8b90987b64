/*
 * Starts file dialogs on detached threads, one at a time. Each DialogRecord method forwards to a
 * spawn function, which hands start a thread body; start sets the shared open flag and moves a
 * DialogJob, holding copies of the sender, flag and chooser, into the new thread. Results come
 * back through the channel made by the constructor, for take_result to read.
 */
#include "host/dialog.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace slx {

DialogRecord::DialogRecord(std::shared_ptr<const FileChooser> chooser)
    : DialogRecord(Channel<DialogResult>::make(), std::move(chooser)) {}

// Splits the new channel's two ends into the sender and receiver members; the flag starts cleared.
DialogRecord::DialogRecord(std::pair<Channel<DialogResult>::Sender, Channel<DialogResult>::Receiver> ends,
                           std::shared_ptr<const FileChooser> chooser)
    : sender(std::move(ends.first)),
      receiver(std::move(ends.second)),
      open(std::make_shared<std::atomic<bool>>(false)),
      chooser(std::move(chooser)) {}

void DialogRecord::open_media(bool add) { dialog::spawn(*this, add); }
void DialogRecord::add_folder() { dialog::spawn_add_folder(*this); }
void DialogRecord::import_playlists() { dialog::spawn_import(*this); }
void DialogRecord::choose_cover() { dialog::spawn_cover(*this); }
void DialogRecord::save_playlist(std::string suggested_name, SaveText text) {
    dialog::spawn_save(*this, std::move(suggested_name), std::move(text));
}

namespace dialog {
namespace {

// Runs `body` with a job on a detached "slx-dialog" thread, unless a dialog
// is open already. A thread that cannot start releases its job, which
// clears the flag again.
template <typename Body>
void start(DialogRecord& record, Body body) {
    // Reading and setting the flag in one step means two near-simultaneous requests cannot both
    // start a thread.
    if (record.open->exchange(true)) return;
    DialogJob job(record);
    try {
        std::thread([job = std::move(job), body = std::move(body)] {
            // The name stays within the 15 characters Linux allows a thread name.
            pthread_setname_np(pthread_self(), "slx-dialog");
            body(job);
        }).detach();
    } catch (const std::system_error&) {
    }
}

}  // namespace

void spawn(DialogRecord& record, bool add) {
    start(record, [add](const DialogJob& job) { open_media(job, add); });
}

void spawn_add_folder(DialogRecord& record) { start(record, add_folder); }

void spawn_import(DialogRecord& record) { start(record, import_playlist); }

void spawn_cover(DialogRecord& record) { start(record, pick_cover); }

void spawn_save(DialogRecord& record, std::string suggested_name, SaveText text) {
    // Name and text are moved into the body, so the thread owns them after the caller returns.
    start(record, [name = std::move(suggested_name), text = std::move(text)](const DialogJob& job) {
        save_playlist(job, name, text);
    });
}

}  // namespace dialog
}  // namespace slx
