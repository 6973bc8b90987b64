#pragma once

// The one error type of the updater and of fetches through its HTTP agent.

#include <cstdint>
#include <string>

#include "update/verify_error.hpp"

namespace slx {

struct UpdateError {
    enum class Kind {
        Io,
        NotHttps,
        HttpStatus,
        TooLarge,
        Cancelled,
        Invalid,
        NewerFormat,
        UntrustedKey,
        Damaged,
        Verify,
        NoPermission,
        PackageManaged,
    };

    Kind kind = Kind::Io;
    // The text of Io, Invalid and Damaged, the URL of NotHttps, the folder of NoPermission.
    std::string text;
    // The answer of HttpStatus.
    uint16_t status = 0;
    // The schema of NewerFormat.
    uint32_t schema = 0;
    // The refusal of Verify.
    VerifyError verify;

    static UpdateError io(std::string text) { return of(Kind::Io, std::move(text)); }
    static UpdateError not_https(std::string url) { return of(Kind::NotHttps, std::move(url)); }
    static UpdateError http_status(uint16_t status) {
        UpdateError error = of(Kind::HttpStatus);
        error.status = status;
        return error;
    }
    static UpdateError too_large() { return of(Kind::TooLarge); }
    static UpdateError cancelled() { return of(Kind::Cancelled); }
    static UpdateError invalid(std::string detail) { return of(Kind::Invalid, std::move(detail)); }
    static UpdateError newer_format(uint32_t schema) {
        UpdateError error = of(Kind::NewerFormat);
        error.schema = schema;
        return error;
    }
    static UpdateError untrusted_key() { return of(Kind::UntrustedKey); }
    static UpdateError damaged(std::string detail) { return of(Kind::Damaged, std::move(detail)); }
    static UpdateError verify_failed(VerifyError refusal) {
        UpdateError error = of(Kind::Verify);
        error.verify = std::move(refusal);
        return error;
    }
    static UpdateError no_permission(std::string folder) { return of(Kind::NoPermission, std::move(folder)); }
    static UpdateError package_managed() { return of(Kind::PackageManaged); }
    // Io with the system's description of `errno_value`.
    static UpdateError from_errno(int errno_value);

    // The sentence the user reads.
    std::string fmt() const;

    bool operator==(const UpdateError&) const = default;

private:
    static UpdateError of(Kind kind, std::string text = {}) {
        UpdateError error;
        error.kind = kind;
        error.text = std::move(text);
        return error;
    }
};

}  // namespace slx
