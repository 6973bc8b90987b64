#pragma once

// The host's side of the updater: where the manifest is looked for and the
// context every update operation reads.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/update_service.hpp"
#include "update/check.hpp"

namespace slx::update {

// The --update-manifest value when given (even empty), else
// SLX_UPDATE_MANIFEST_URL when set and not empty, else the manifest on the
// build's update server; none when the build names no server.
std::optional<std::string> manifest_url(const std::optional<std::string>& update_manifest);

// The download page of the latest version, host and path without a scheme;
// empty when the build names no server.
std::string download_page();

// The context for this process; the error is the reason the built-in
// version or release key could not be read (a fault of the build).
std::expected<UpdateContext, std::string> context(std::string manifest_url,
                                                  std::vector<std::string> relaunch_arguments);

// The update service of this process, over `context`; the error as there.
std::expected<std::unique_ptr<UpdateService>, std::string> service(const std::optional<std::string>& manifest_url,
                                                                   std::vector<std::string> relaunch_arguments);

}  // namespace slx::update
