/*
 * Builds what the updater needs from the build's constants and the environment: the manifest
 * location, the download page, and an UpdateContext holding the parsed running version, the
 * release key, an HTTP fetcher and how this copy was installed. service wraps a built context in
 * an UpdateService.
 */
#include "host/update_context.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/utf8.hpp"
#include "host/build_info.hpp"
#include "host/built_in_key.hpp"
#include "update/user_agent.hpp"

namespace slx::update {

std::optional<std::string> manifest_url(const std::optional<std::string>& update_manifest) {
    if (update_manifest) return *update_manifest;
    const char* variable = std::getenv("SLX_UPDATE_MANIFEST_URL");
    // The variable counts only when set, non-empty and valid UTF-8; otherwise the build's server,
    // if it names one, decides.
    if (variable != nullptr && *variable != '\0' && utf8::is_valid(variable)) return std::string(variable);
    if (build::update_server.empty()) return std::nullopt;
    return "https://" + std::string(build::update_server) + "/solvane/latest/solvane-latest.json";
}

std::string download_page() {
    if (build::update_server.empty()) return {};
    return std::string(build::update_server) + "/solvane/latest/";
}

std::expected<UpdateContext, std::string> context(std::string manifest_url,
                                                  std::vector<std::string> relaunch_arguments) {
    const auto running = Version::parse(build::version);
    if (!running) return std::unexpected("the program's version " + std::string(build::version) + " does not parse");
    auto key = read_release_key(built_in::release_key());
    if (!key) return std::unexpected(key.error().fmt());

    // The agent from http_agent is placed in a shared object so the extra certificate file can be
    // set before the fetcher takes it.
    auto agent = std::make_shared<HttpAgent>(*http_agent(user_agent(build::version)));
    agent->extra_ca_file = built_in::extra_ca_file();

    UpdateContext context;
    // Install detection asks only whether a path exists, answered through stat.
    context.install = InstallKind::detect(InstallProbe::from_env(), [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    });
    context.manifest_url = std::move(manifest_url);
    context.running = *running;
    context.release_key = std::make_shared<const ReleaseKey>(std::move(*key));
    context.fetcher = std::make_shared<const HttpFetcher>(std::move(agent));
    std::error_code ignored;
    // Each install makes its own private folder in it.
    context.temporary_folder = std::filesystem::temp_directory_path(ignored).string();
    context.relaunch_arguments = std::move(relaunch_arguments);
    context.download_page = download_page();
    return context;
}

std::expected<std::unique_ptr<UpdateService>, std::string> service(const std::optional<std::string>& manifest_url,
                                                                   std::vector<std::string> relaunch_arguments) {
    // No manifest becomes an empty URL, which checks_available reads as nothing to check.
    auto built = context(manifest_url.value_or(std::string()), std::move(relaunch_arguments));
    if (!built) return std::unexpected(built.error());
    return std::make_unique<UpdateService>(std::move(*built));
}

}  // namespace slx::update
