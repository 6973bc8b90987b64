#pragma once

// What the App keeps of the update service between frames: a copy of its
// state for the dialogs, and which offers this run has made.

#include <optional>
#include <string>

#include "host/update_service.hpp"

namespace slx {

struct UpdateSnapshot {
    bool service_present = false;
    // A manifest location is configured: update checks and offers can be made.
    bool checks_available = false;
    // SLX_NO_OFFERS, read when the App is made, holds back the default-player
    // question only.
    bool offers_allowed = true;
    std::string own_version;
    // The version of the last offer or installed update; kept as the status moves on.
    std::string offered_version;
    MenuStatus menu = MenuStatus::NotAvailable;
    // None without a service.
    std::optional<DefaultsNote> defaults;
    ServiceStatus status;
};

// Never stored: every run starts afresh.
struct OfferRun {
    // An automatic check whose up-to-date or failed result is not shown.
    bool silent_check = false;
    bool auto_check_started = false;
    bool menu_question_handled = false;
    bool default_question_handled = false;
    // Pointer input came this frame, or a button is held: a question opening
    // now would take a click aimed at what lies under it.
    bool pointer_this_frame = false;
    bool pointer_held = false;
    // The last version offered, or `installed_marker`.
    std::string last_offered_seen;
};

namespace offers {

inline constexpr std::string_view installed_marker = "ready";
inline constexpr int64_t check_interval_secs = 86400;

// True when `value` of SLX_NO_OFFERS is unset, not UTF-8, empty or "0".
bool allowed(const char* value);

}  // namespace offers
}  // namespace slx
