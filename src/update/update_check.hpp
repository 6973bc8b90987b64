#pragma once

// The application's handle on the updater: checks and downloads run on
// threads of their own and meet the application only in one shared record
// behind one mutex, which is never held during network, signature or file
// work.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "update/check.hpp"
#include "update/install.hpp"
#include "update/update_status.hpp"

namespace slx {

namespace update {

// What the handle, the check thread and the download thread share; every
// field is read and written under `mutex`, except the cancel flag's value.
struct UpdateShared {
    std::mutex mutex;
    // The last offer a check found.
    std::optional<UpdateOffer> offer;
    // What is left to do after an install.
    std::optional<ApplyAction> installed;
    UpdateStatus status;
    // Replaced at each download start, so an earlier cancel cannot reach it.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // A check or a download runs.
    bool busy = false;
};

// The body of the check thread.
void check_thread(std::shared_ptr<const UpdateContext> context, std::shared_ptr<UpdateShared> shared);

// "Couldn't check for updates: …" for `error`, with its hint.
std::string check_failure(const UpdateError& error, std::string_view download_page);

}  // namespace update

class UpdateCheck {
public:
    // Clears what an earlier portable swap left behind; starts no check.
    explicit UpdateCheck(std::shared_ptr<const UpdateContext> context);

    // Starts a check unless a check or a download runs.
    void spawn() const;
    // Shows the stored offer again (or Idle) unless busy.
    void restore_status() const;
    UpdateStatus status() const;
    // A running download stops at its next read.
    void cancel() const;

    const UpdateContext& context() const { return *context_; }

private:
    friend class UpdateDownload;
    friend std::optional<ApplyAction> installed_action(const UpdateCheck& check);

    std::shared_ptr<const UpdateContext> context_;
    std::shared_ptr<update::UpdateShared> shared_;
};

// A copy of the installed action, taken under the lock.
std::optional<ApplyAction> installed_action(const UpdateCheck& check);

}  // namespace slx
