/*
 * Runs an update check on a thread started by the context and publishes the outcome into the
 * shared record. busy is set under the lock before the thread starts, and it is cleared by the
 * thread when it finishes, or at once when the thread cannot start. check_failure builds the text
 * the user sees from an error, and restore_status and status read the same record.
 */
#include "update/update_check.hpp"

#include "update/relaunch.hpp"

namespace slx {
namespace update {

std::string check_failure(const UpdateError& error, std::string_view download_page) {
    // Io and HttpStatus count as network trouble and get the connection hint; any other kind gets
    // "try again later", naming the download page when there is one.
    const bool network = error.kind == UpdateError::Kind::Io || error.kind == UpdateError::Kind::HttpStatus;
    std::string hint = "Check your internet connection and try again.";
    if (!network) {
        // A build without an update server has no download page to name.
        hint = download_page.empty() ? "Try again later."
                                     : "Try again later; if it keeps happening, download Solvane from " +
                                           std::string(download_page) + ".";
    }
    return "Couldn't check for updates: " + error.fmt() + ". " + hint;
}

void check_thread(std::shared_ptr<const UpdateContext> context, std::shared_ptr<UpdateShared> shared) {
    // The check runs without the lock; the lock is taken only to publish the result.
    auto outcome = check_for_update(*context);
    const std::lock_guard lock(shared->mutex);
    shared->busy = false;
    if (!outcome) {
        shared->status.state = UpdateStatus::Failed{check_failure(outcome.error(), context->download_page)};
    } else if (const auto* latest = std::get_if<UpToDate>(&*outcome)) {
        // Finding no update clears an earlier offer, so restore_status then falls back to Idle.
        shared->offer.reset();
        shared->status.state = UpdateStatus::UpToDate{latest->latest};
    } else {
        const auto& offer = std::get<UpdateOffer>(*outcome);
        shared->offer = offer;
        shared->status.state = UpdateStatus::Available{offer};
    }
}

}  // namespace update

UpdateCheck::UpdateCheck(std::shared_ptr<const UpdateContext> context)
    : context_(std::move(context)), shared_(std::make_shared<update::UpdateShared>()) {
    update::remove_swap_leftovers(context_->install);
}

void UpdateCheck::spawn() const {
    {
        const std::lock_guard lock(shared_->mutex);
        // Testing and setting busy under one lock keeps two calls from both starting a thread; a
        // running download sets the same flag, so a check cannot start during it.
        if (shared_->busy) return;
        shared_->busy = true;
        shared_->status.state = UpdateStatus::Checking{};
    }
    auto started = context_->start_thread(
        [context = context_, shared = shared_] { update::check_thread(std::move(context), std::move(shared)); });
    if (started) return;
    const std::lock_guard lock(shared_->mutex);
    // Without clearing busy here, no later check or download could ever start.
    shared_->busy = false;
    shared_->status.state =
        UpdateStatus::Failed{update::check_failure(UpdateError::from_errno(started.error()), context_->download_page)};
}

void UpdateCheck::restore_status() const {
    const std::lock_guard lock(shared_->mutex);
    // While busy, the Checking or Downloading state is left alone.
    if (shared_->busy) return;
    if (shared_->offer) {
        shared_->status.state = UpdateStatus::Available{*shared_->offer};
    } else {
        shared_->status.state = UpdateStatus::Idle{};
    }
}

UpdateStatus UpdateCheck::status() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->status;
}

void UpdateCheck::cancel() const {
    const std::lock_guard lock(shared_->mutex);
    // The store reaches only the flag current now; a download started later replaces the flag, so
    // this store cannot stop it.
    shared_->cancel->store(true);
}

std::optional<ApplyAction> installed_action(const UpdateCheck& check) {
    const std::lock_guard lock(check.shared_->mutex);
    return check.shared_->installed;
}

}  // namespace slx
