#!/bin/sh
# Makes the update tests' OpenPGP key in a temporary GNUPGHOME: an Ed25519
# primary key (certification only) with an Ed25519 signing subkey, neither
# expiring, and a second signing subkey whose binding ended in 2020.
#   test-release-key.asc     the public key (what solvane-testkey builds in)
#   test-release-secret.asc  its secret half, unprotected, for signing in tests
# The dates are fixed in the past so that nothing expires with the calendar.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
GNUPGHOME=$(mktemp -d)
export GNUPGHOME
trap 'gpgconf --kill all 2>/dev/null || true; rm -rf "$GNUPGHOME"' EXIT
quiet="--batch --quiet --pinentry-mode loopback --passphrase="
then="--faked-system-time 20200101T000000!"
gpg $quiet $then --quick-gen-key "Solvane test release <test@solvane.invalid>" ed25519 cert never
fingerprint=$(gpg --list-keys --with-colons | awk -F: '/^fpr/ { print $10; exit }')
gpg $quiet $then --quick-add-key "$fingerprint" ed25519 sign never
gpg $quiet $then --quick-add-key "$fingerprint" ed25519 sign 1d
gpg --armor --export "$fingerprint" > "$here/test-release-key.asc"
gpg $quiet --armor --export-secret-keys "$fingerprint" > "$here/test-release-secret.asc"
echo "$fingerprint"
