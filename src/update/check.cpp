/*
 * Decides whether a newer release exists. It fetches the manifest and its detached signature and
 * verifies them with the release key before any parsing. It then requires the fingerprint stated
 * in the manifest to match that key. A version not above the running one yields UpToDate.
 * Otherwise the install kind picks the offer: self-installing kinds with a matching files entry
 * get a downloadable entry, and other kinds get advice text, with the entry's link for the Mac app
 * kind when one exists.
 */
#include "update/check.hpp"

#include "core/utf8.hpp"
#include "update/location.hpp"

namespace slx::update {
namespace {

// Copies every UTF-8 character that is not white space byte for byte, so a fingerprint written in
// spaced groups compares as one run.
std::string without_white_space(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t begin = pos;
        const char32_t c = utf8::next(text, pos);
        if (!utf8::is_white_space(c)) out += text.substr(begin, pos - begin);
    }
    return out;
}

// Unequal lengths fail at once. Only ASCII letters are lowered, so any other bytes must match
// exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Maps an install kind to its key in the manifest's files. Kinds without a download of their own
// return nullopt and never get a downloadable offer.
std::optional<std::string_view> files_key(InstallKind::Kind kind) {
    switch (kind) {
        case InstallKind::Kind::AppImage: return "linux-appimage";
        case InstallKind::Kind::WindowsInstaller: return "windows-installer";
        case InstallKind::Kind::Portable: return "windows-portable";
        case InstallKind::Kind::MacApp: return "macos-dmg";
        default: return std::nullopt;
    }
}

std::string advice_for(InstallKind::Kind kind) {
    switch (kind) {
        case InstallKind::Kind::Flatpak: return "Update through Flatpak or your software store.";
        case InstallKind::Kind::SystemPackage:
            return "Update through your package manager (apt, dnf or your software centre).";
        default: return "Download the new version from the Solvane site.";
    }
}

}  // namespace

std::expected<void, UpdateError> check_file_name(std::string_view name) {
    // A name must be one path component: not empty, not "." or "..", and free of NUL, slash and
    // backslash. The explicit length of 3 keeps the NUL in the search set.
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of(std::string_view("\0/\\", 3)) == std::string_view::npos;
    if (plain) return {};
    return std::unexpected(UpdateError::invalid("`" + std::string(name) + "` is not a file name"));
}

std::expected<CheckOutcome, UpdateError> check_for_update(const UpdateContext& context) {
    auto manifest_bytes = read_location(*context.fetcher, context.manifest_url, manifest_cap);
    if (!manifest_bytes) return std::unexpected(std::move(manifest_bytes.error()));
    auto signature = read_location(*context.fetcher, context.manifest_url + ".asc", manifest_signature_cap);
    if (!signature) return std::unexpected(std::move(signature.error()));
    // Verification runs on the raw fetched bytes, so the JSON parser only ever sees content the
    // release key has signed.
    if (auto verified = verify::verify_now(*context.release_key, *manifest_bytes, *signature); !verified) {
        return std::unexpected(UpdateError::verify_failed(std::move(verified.error())));
    }

    auto manifest = Manifest::from_json(*manifest_bytes);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    if (!same_ignoring_ascii_case(without_white_space(manifest->key_fingerprint),
                                  verify::release_fingerprint(*context.release_key))) {
        return std::unexpected(UpdateError::untrusted_key());
    }
    const auto version = Version::parse(manifest->version);
    if (!version) return std::unexpected(UpdateError::invalid("`" + manifest->version + "` is not a version"));
    // An equal version also counts as up to date, so only a strictly newer release is offered.
    if (Version::cmp(*version, context.running) <= 0) return UpToDate{*version};

    const InstallKind::Kind kind = context.install.kind;
    const FileEntry* entry = nullptr;
    if (const auto key = files_key(kind)) {
        if (const auto found = manifest->files.find(std::string(*key)); found != manifest->files.end()) {
            entry = &found->second;
        }
    }
    // The entry's name is checked whenever an entry is found, including for the Mac app kind,
    // which only passes the link on.
    if (entry != nullptr) {
        if (auto named = check_file_name(entry->name); !named) return std::unexpected(std::move(named.error()));
    }
    const bool installs_itself = kind == InstallKind::Kind::AppImage || kind == InstallKind::Kind::WindowsInstaller ||
                                 kind == InstallKind::Kind::Portable;
    // A self-installing kind whose key has no entry in the manifest falls through to the general
    // advice below.
    if (installs_itself && entry != nullptr) {
        return UpdateOffer{UpdateOffer::Downloadable{*version, manifest->released, *entry}};
    }
    if (kind == InstallKind::Kind::MacApp) {
        return UpdateOffer{UpdateOffer::Advice{*version, manifest->released,
                                               "Download the new version and drag it over the old one in Applications.",
                                               entry != nullptr ? std::optional(entry->url) : std::nullopt}};
    }
    return UpdateOffer{UpdateOffer::Advice{*version, manifest->released, advice_for(kind), std::nullopt}};
}

}  // namespace slx::update
