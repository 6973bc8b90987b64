#pragma once

// The services dialog, the theme dialog's text field and import, and the
// theme kept for when a preview ends.

#include <optional>
#include <string>

#include "app/services_dialog.hpp"
#include "app/theme_import_state.hpp"
#include "app/update_offers.hpp"
#include "ui/theming/theme.hpp"

namespace slx {

struct Dialogs {
    DialogState dialog;
    std::string entry_text;
    ThemeImport theme_import;
    std::optional<Theme> saved_theme;  // the stored or kept theme; none: the built-in Moonflax
    UpdateSnapshot updates;
    OfferRun offer_run;
};

}  // namespace slx
