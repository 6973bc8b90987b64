/*
 * Streams a download into an owned file while hashing it with SHA-256, then checks a manifest
 * entry's size, digest and signature in that order. download_to_file feeds each received piece
 * through a BodySink that enforces the byte cap, honours cancellation and reports progress;
 * download_entry turns its result into Damaged errors. On every failure returned here, the partly
 * written file is removed.
 */
#include "update/download.hpp"

#include <errno.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>

#include "core/hex.hpp"
#include "core/utf8.hpp"

namespace slx::update {
namespace {

constexpr uint64_t signature_cap = 65536;

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Trims the published digest and folds its ASCII uppercase letters to lowercase, then compares it
// byte for byte with the computed text.
bool same_digest(std::string_view published, std::string_view computed) {
    published = utf8::trim(published);
    if (published.size() != computed.size()) return false;
    for (size_t i = 0; i < published.size(); ++i) {
        const char a = published[i] >= 'A' && published[i] <= 'Z' ? static_cast<char>(published[i] + 32) : published[i];
        if (a != computed[i]) return false;
    }
    return true;
}

}  // namespace

std::expected<DownloadResult, UpdateError> download_to_file(const HttpFetcher& fetcher, std::string_view url,
                                                            OwnedFile& file, uint64_t cap,
                                                            const std::atomic<bool>& cancel,
                                                            const UpdateProgress& progress) {
    const std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
        file.remove();
        return std::unexpected(UpdateError::io("SHA-256 is not available"));
    }
    // Until a length is announced, progress totals use the cap.
    uint64_t expected = cap;
    uint64_t count = 0;
    bool started = false;
    std::optional<UpdateError> stopped;
    // Reports progress(0, total) once, before the first piece or, for an empty body, after the
    // fetch.
    const auto start = [&] {
        if (!started) progress(0, expected);
        started = true;
    };
    const BodySink sink{
        [&](uint64_t length) {
            // An announced length above the cap stops the transfer before any body is read.
            if (length > cap) {
                stopped = UpdateError::too_large();
                return false;
            }
            expected = length;
            start();
            return true;
        },
        [&](std::span<const uint8_t> piece) {
            start();
            if (cancel.load()) {
                stopped = UpdateError::cancelled();
                return false;
            }
            // count never exceeds cap, so cap - count cannot wrap; with a cap of 100 and 90 bytes
            // stored, a piece of 11 stops with TooLarge.
            if (piece.size() > cap - count) {
                stopped = UpdateError::too_large();
                return false;
            }
            count += piece.size();
            EVP_DigestUpdate(digest.get(), piece.data(), piece.size());
            if (auto written = file.write_all(piece); !written) {
                stopped = std::move(written.error());
                return false;
            }
            // The total shown is never below the bytes already written, even when no length or a
            // wrong one was announced.
            progress(count, std::max(count, expected));
            return true;
        },
    };
    auto fetched = fetcher.get(url, sink);
    // A cancel that arrives after the last piece still fails the download.
    if (!stopped && fetched && cancel.load()) stopped = UpdateError::cancelled();
    if (stopped || !fetched) {
        file.remove();
        return std::unexpected(stopped ? std::move(*stopped) : std::move(fetched.error()));
    }
    start();
    // Retries fsync only when a signal interrupted it.
    while (::fsync(file.descriptor()) != 0 && errno == EINTR) {
    }
    uint8_t sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.get(), sum, &length);
    return DownloadResult{to_hex(std::span(sum, length)), count};
}

std::expected<void, UpdateError> download_entry(const HttpFetcher& fetcher, const ReleaseKey& key,
                                                const FileEntry& entry, OwnedFile& file,
                                                const std::atomic<bool>& cancel, const UpdateProgress& progress) {
    const auto fail = [&](UpdateError error) {
        file.remove();
        return std::unexpected(std::move(error));
    };
    auto result = download_to_file(fetcher, entry.url, file, entry.size, cancel, progress);
    if (!result) {
        // The cap passed is the announced size, so TooLarge here means the body grew past it. With
        // a size of 1000, a body of 1200 bytes is reported as damaged here, while a body of 900
        // bytes reaches the count check below.
        if (result.error().kind == UpdateError::Kind::TooLarge)
            return fail(UpdateError::damaged("it is larger than announced"));
        return fail(std::move(result.error()));
    }
    if (result->bytes != entry.size) {
        return fail(
            UpdateError::damaged(std::to_string(result->bytes) + " bytes instead of " + std::to_string(entry.size)));
    }
    if (!same_digest(entry.sha256, result->sha256)) {
        return fail(UpdateError::damaged("its SHA-256 differs from the published one"));
    }
    // The signature URL is fetched like the file: https only.
    auto signature = fetch_capped(fetcher, entry.signature_url, signature_cap);
    if (!signature) return fail(std::move(signature.error()));
    // The signature is checked against the written file through its descriptor, and only after the
    // size and digest have matched.
    if (auto verified = verify::verify_file_now(key, file.descriptor(), *signature); !verified) {
        return fail(std::move(verified.error()));
    }
    return {};
}

}  // namespace slx::update
