/*
 * Holds why a release signature was refused: a Kind plus text that only the BadKey and
 * BadSignature factories fill in. Equality compares both fields, so two errors match only when
 * kind and text agree.
 */
#pragma once

// Why a release signature was refused.

#include <string>

namespace slx {

struct VerifyError {
    enum class Kind { BadKey, Revoked, BadSignature, WrongKey, Mismatch, OutOfValidity, SubkeyRevoked, UnboundSubkey };

    Kind kind = Kind::BadSignature;
    // What BadKey and BadSignature found.
    std::string text;

    static VerifyError bad_key(std::string text) { return {Kind::BadKey, std::move(text)}; }
    static VerifyError bad_signature(std::string text) { return {Kind::BadSignature, std::move(text)}; }
    // A signature without a creation time is reported as BadSignature with this fixed text. It is
    // not given a Kind of its own.
    static VerifyError no_creation_time() { return bad_signature("it has no creation time"); }
    static VerifyError of(Kind kind) { return {kind, {}}; }

    std::string fmt() const;

    bool operator==(const VerifyError&) const = default;
};

}  // namespace slx
