#pragma once

// Making the player the default application for chosen MIME types: the
// "[Default Applications]" section of the user's mimeapps.list edited so
// our desktop id comes first, every other line kept as it was.

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace slx::defaults {

// XDG_CONFIG_HOME, else HOME's ".config", else none.
std::optional<std::string> home_config();
// Inside a Flatpak sandbox HOST_XDG_CONFIG_HOME takes XDG_CONFIG_HOME's place.
std::optional<std::string> config_home(bool in_sandbox);
// The canonical form of `path`, or `path` when it cannot be resolved.
std::string resolve_target(const std::string& path);

std::string edit_mimeapps(std::string_view text, std::string_view desktop_id,
                          const std::vector<std::string>& mime_types);

// Replaces mimeapps.list in `config` whole (keeping its permission bits);
// the number of types handled, or an errno.
std::expected<size_t, int> write_mimeapps(const std::string& config, std::string_view desktop_id,
                                          const std::vector<std::string>& mime_types);
// Edits an existing mimeapps.list in place, as a sandbox allows; the error
// is the text the user reads.
std::expected<size_t, std::string> set_in_sandbox(const std::string& config, std::string_view desktop_id,
                                                  const std::vector<std::string>& mime_types);

}  // namespace slx::defaults
