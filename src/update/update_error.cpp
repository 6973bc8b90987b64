/*
 * Turns the updater's errors into the sentences the user reads. VerifyError::fmt gives one
 * sentence per kind of signature refusal, and UpdateError::fmt gives one per Kind, with Verify
 * delegating to VerifyError::fmt and adding that nothing was changed. from_errno builds an Io
 * error from the system's text for an errno value.
 */
#include "update/update_error.hpp"

#include <string.h>

namespace slx {

// Only BadKey and BadSignature append the parser's detail from text; the other kinds are fixed
// sentences. The trailing return of text runs only for a kind value outside the listed
// enumerators.
std::string VerifyError::fmt() const {
    switch (kind) {
        case Kind::BadKey: return "the release key is unreadable: " + text;
        case Kind::Revoked: return "the release key has been revoked";
        case Kind::BadSignature: return "the signature is unreadable: " + text;
        case Kind::WrongKey: return "the signature was not made by the release key";
        case Kind::Mismatch: return "the signature does not match the file";
        case Kind::OutOfValidity: return "the signature is outside the release key's validity";
        case Kind::SubkeyRevoked: return "the signature was made by a revoked subkey";
        case Kind::UnboundSubkey: return "the signature was made by a subkey the release key does not vouch for";
    }
    return text;
}

// The char-pointer result may point into buffer or to static text, so it is copied into the
// error's string before buffer goes out of scope.
UpdateError UpdateError::from_errno(int errno_value) {
    char buffer[256];
    return io(::strerror_r(errno_value, buffer, sizeof buffer));
}

// HttpStatus and NewerFormat read status and schema instead of text. For example, http_status(404)
// yields "the update server answered 404; try again in a little while".
std::string UpdateError::fmt() const {
    switch (kind) {
        case Kind::Io: return text;
        case Kind::NotHttps: return "refusing to fetch " + text + ": only https:// is allowed";
        case Kind::HttpStatus:
            return "the update server answered " + std::to_string(status) + "; try again in a little while";
        case Kind::TooLarge: return "the download is larger than expected, so it was stopped; try again later";
        case Kind::Cancelled: return "cancelled";
        case Kind::Invalid: return "the update information is not valid (" + text + "); try again later";
        case Kind::NewerFormat:
            return "the update information is in a newer format (" + std::to_string(schema) +
                   "); download Solvane again from its site";
        case Kind::UntrustedKey:
            return "the update is signed by a key this version does not trust; download Solvane again from its site "
                   "to be safe";
        case Kind::Damaged: return "the download is damaged (" + text + "); nothing was changed";
        case Kind::Verify: return verify.fmt() + "; nothing was changed";
        case Kind::NoPermission:
            return "Solvane cannot replace itself in " + text +
                   " (no permission); run the installer again, or move the app somewhere you can write";
        case Kind::PackageManaged:
            return "this installation is updated through its package manager (your software centre or apt, dnf or "
                   "flatpak)";
    }
    return text;
}

}  // namespace slx
