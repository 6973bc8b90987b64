#pragma once

// One complete update check: the signed manifest fetched and verified
// before anything in it is read, the release key's fingerprint and the
// versions compared, and the file for this install kind chosen.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "update/detached_thread.hpp"
#include "update/http.hpp"
#include "update/install_kind.hpp"
#include "update/manifest.hpp"
#include "update/update_error.hpp"
#include "update/verify.hpp"
#include "update/version.hpp"

namespace slx {

// What every update operation reads; built once, then shared read-only.
struct UpdateContext {
    InstallKind install;
    std::string manifest_url;
    Version running;
    std::shared_ptr<const ReleaseKey> release_key;
    std::shared_ptr<const update::HttpFetcher> fetcher;
    std::string temporary_folder;
    std::vector<std::string> relaunch_arguments;
    // The product's download page, host and path without a scheme, named
    // in failure messages.
    std::string download_page;
    update::ThreadStart start_thread = update::start_detached;
};

struct UpdateOffer {
    // This copy installs the file itself.
    struct Downloadable {
        Version version;
        std::string released;
        FileEntry entry;
    };
    // The user updates another way.
    struct Advice {
        Version version;
        std::string released;
        std::string text;
        std::optional<std::string> link;
    };
    std::variant<Downloadable, Advice> kind;
};

struct UpToDate {
    Version latest;
};

using CheckOutcome = std::variant<UpToDate, UpdateOffer>;

namespace update {

inline constexpr uint64_t manifest_cap = 262144;
inline constexpr uint64_t manifest_signature_cap = 65536;

// Fails with Invalid unless `name` is a plain file name.
std::expected<void, UpdateError> check_file_name(std::string_view name);

// Blocking, on the caller's thread.
std::expected<CheckOutcome, UpdateError> check_for_update(const UpdateContext& context);

}  // namespace update
}  // namespace slx
