#pragma once

// Installing the offered update on a thread of its own, with its progress
// stored in the shared status.

#include <memory>

#include "update/update_check.hpp"

namespace slx {

class UpdateDownload {
public:
    // Starts the download of the stored offer, unless it is advice only or
    // a check or a download runs.
    static void spawn(const UpdateCheck& check);
};

namespace update {

// The body of the download thread.
void download_thread(UpdateOffer::Downloadable offer, std::shared_ptr<const UpdateContext> context,
                     std::shared_ptr<UpdateShared> shared, std::shared_ptr<const std::atomic<bool>> cancel);

// "The update wasn't installed: …" for `error`.
std::string install_failure(const UpdateError& error, std::string_view download_page);

// The download's progress stored into the status, at most once every
// 64 KiB besides the first call and the one reaching the total.
UpdateProgress progress(std::shared_ptr<UpdateShared> shared);

}  // namespace update
}  // namespace slx
