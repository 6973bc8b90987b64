#pragma once

// The theme import's last steps, shared by pasted and fetched style sheets:
// the sheets become a previewed theme with its report, or a failure.

#include <span>
#include <string>
#include <string_view>

namespace slx {

class App;

namespace theme_ui {

// Imports the sheets as a theme named `name`: on success it is installed
// and previewed with its report; on failure the kept theme goes back in and
// the messages say why.
void apply_tokens(App& app, std::span<const std::string> sheets, std::string_view name);

// The fetched sheets, shallowest first (equal depths in arrival order), are
// imported under the link's host name, or "Linked theme" without one.
void finish_linked_import(App& app);

}  // namespace theme_ui
}  // namespace slx
