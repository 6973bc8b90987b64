/*
 * Downloads and installs an offered update on a thread of its own, reporting progress into the
 * shared record and publishing the result there when done. UpdateDownload::spawn copies the offer
 * and sets a fresh cancel flag under the lock, sets busy and Downloading, and then starts the
 * thread. download_thread clears busy and stores the installed action, the offer again after a
 * cancel, or a failure text.
 */
#include "update/update_download.hpp"

namespace slx {
namespace update {
namespace {

constexpr uint64_t progress_step = 65536;

}  // namespace

std::string install_failure(const UpdateError& error, std::string_view download_page) {
    const std::string elsewhere =
        download_page.empty() ? std::string() : ", or download the new version from " + std::string(download_page);
    return "The update wasn't installed: " + error.fmt() + ". Nothing was changed; you can try again" + elsewhere + ".";
}

UpdateProgress progress(std::shared_ptr<UpdateShared> shared) {
    return [shared = std::move(shared), last = uint64_t{0}](uint64_t done, uint64_t total) mutable {
        // If done goes backwards, past stays 0 instead of wrapping around.
        const uint64_t past = done > last ? done - last : 0;
        // Reports are thinned: after last=0, a call at done=30000 is skipped and one at 70000 is
        // published; calls at done=0 or done==total always pass, and last moves only when a report
        // is published.
        if (done != total && done != 0 && past < progress_step) return;
        last = done;
        const std::lock_guard lock(shared->mutex);
        // Only a Downloading state is replaced, so a late callback cannot overwrite a state set
        // elsewhere.
        if (!std::holds_alternative<UpdateStatus::Downloading>(shared->status.state)) return;
        // With total 0 the size is unknown, so this callback never switches to Installing.
        if (total > 0 && done >= total) {
            shared->status.state = UpdateStatus::Installing{};
        } else {
            shared->status.state = UpdateStatus::Downloading{done, total};
        }
    };
}

void download_thread(UpdateOffer::Downloadable offer, std::shared_ptr<const UpdateContext> context,
                     std::shared_ptr<UpdateShared> shared, std::shared_ptr<const std::atomic<bool>> cancel) {
    auto outcome = download_and_install(*context, offer.entry, *cancel, progress(shared));
    const std::lock_guard lock(shared->mutex);
    shared->busy = false;
    if (outcome) {
        shared->installed = std::move(*outcome);
        shared->status.state = UpdateStatus::Installed{offer.version, offer.released};
    } else if (outcome.error().kind == UpdateError::Kind::Cancelled) {
        // After a cancel the offer becomes Available again, and busy is already cleared, so the
        // download can be started once more.
        shared->status.state = UpdateStatus::Available{UpdateOffer{std::move(offer)}};
    } else {
        shared->status.state = UpdateStatus::Failed{install_failure(outcome.error(), context->download_page)};
    }
}

}  // namespace update

void UpdateDownload::spawn(const UpdateCheck& check) {
    const auto& shared = check.shared_;
    UpdateOffer::Downloadable offer;
    std::shared_ptr<std::atomic<bool>> cancel;
    {
        const std::lock_guard lock(shared->mutex);
        // A download starts only for a Downloadable offer while nothing runs; otherwise the call
        // does nothing.
        if (!shared->offer || shared->busy) return;
        const auto* downloadable = std::get_if<UpdateOffer::Downloadable>(&shared->offer->kind);
        if (downloadable == nullptr) return;
        offer = *downloadable;
        shared->busy = true;
        // The new flag replaces the shared one, so a cancel made before this point cannot stop
        // this download.
        shared->cancel = cancel = std::make_shared<std::atomic<bool>>(false);
        shared->status.state = UpdateStatus::Downloading{0, offer.entry.size};
    }
    auto started = check.context_->start_thread(
        [offer, context = check.context_, shared, cancel = std::shared_ptr<const std::atomic<bool>>(cancel)] {
            update::download_thread(offer, context, shared, cancel);
        });
    if (started) return;
    const std::lock_guard lock(shared->mutex);
    // Clearing busy after a failed thread start lets a later check or download run.
    shared->busy = false;
    shared->status.state = UpdateStatus::Failed{
        update::install_failure(UpdateError::from_errno(started.error()), check.context_->download_page)};
}

}  // namespace slx
