#pragma once

// A release served from memory: a signed manifest naming signed files,
// behind a FakeHttpFetcher, and the context of a copy of the program that
// checks against it. Header only: the test programs that use it link the
// updater themselves.

#include <memory>
#include <string>
#include <vector>

#include "testing/fake_http_fetcher.hpp"
#include "testing/hash.hpp"
#include "testing/release_signer.hpp"
#include "update/check.hpp"

namespace slx::test {

class UpdateRelease {
public:
    static constexpr std::string_view manifest_url = "https://updates.test/solvane-latest.json";
    static constexpr std::string_view download_page = "updates.test/solvane/latest/";

    UpdateRelease() : fetcher_(std::make_shared<FakeHttpFetcher>()) {}

    FakeHttpFetcher& fetcher() { return *fetcher_; }
    const ReleaseSigner& signer() const { return signer_; }

    // Serves `bytes` and their signature under `name`; answers the entry.
    FileEntry add_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string url = "https://updates.test/files/" + name;
        fetcher_->serve(url, bytes);
        fetcher_->serve(url + ".asc", signer_.sign(bytes));
        return FileEntry{"x86_64", name, url, bytes.size(), sha256_hex(bytes), url + ".asc", std::nullopt};
    }

    // Serves a signed manifest of `version` with `files` (kind, entry).
    void publish(const std::string& version, const std::vector<std::pair<std::string, FileEntry>>& files) {
        std::string json = R"({"schema":1,"version":")" + version + R"(","released":"2026-12-01","key_fingerprint":")" +
                           signer_.fingerprint() + R"(","files":{)";
        for (size_t i = 0; i < files.size(); ++i) {
            const FileEntry& entry = files[i].second;
            if (i > 0) json += ",";
            json += "\"" + files[i].first + R"(":{"arch":"x86_64","name":")" + entry.name + R"(","url":")" + entry.url +
                    R"(","size":)" + std::to_string(entry.size) + R"(,"sha256":")" + entry.sha256 +
                    R"(","signature_url":")" + entry.signature_url + "\"}";
        }
        json += "}}";
        fetcher_->serve(std::string(manifest_url), json);
        fetcher_->serve(std::string(manifest_url) + ".asc", signer_.sign(json));
    }

    // A copy of 1.0.0 installed as `install` that checks against this release.
    std::shared_ptr<UpdateContext> context(InstallKind install) const {
        auto key = update::read_release_key(signer_.public_key());
        auto context = std::make_shared<UpdateContext>();
        context->install = std::move(install);
        context->manifest_url = manifest_url;
        context->running = *Version::parse("1.0.0");
        context->release_key = std::make_shared<const ReleaseKey>(std::move(*key));
        context->fetcher = fetcher_;
        context->download_page = download_page;
        return context;
    }

private:
    ReleaseSigner signer_;
    std::shared_ptr<FakeHttpFetcher> fetcher_;
};

}  // namespace slx::test
