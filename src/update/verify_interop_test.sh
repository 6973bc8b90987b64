#!/bin/sh
# Interoperability of the release signature check with gpg and sqop: keys
# are made here in a temporary GNUPGHOME, signatures by the real tools.
#   verify_interop_test.sh SLX_VERIFY_DETACHED TESTDATA_UPDATE_DIR
set -u
verify=$1
keys=$2
work=$(mktemp -d)
GNUPGHOME=$work/gnupg
export GNUPGHOME
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all 2>/dev/null; rm -rf "$work"' EXIT
gpg_quiet="--batch --quiet --pinentry-mode loopback --passphrase="
failures=0

# expect NAME KEY DATA SIGNATURE TEXT
expect() {
    got=$("$verify" "$2" "$3" "$4")
    if [ "$got" != "$5" ]; then
        echo "FAIL $1: got '$got', expected '$5'"
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

fingerprint_of() { gpg --list-keys --with-colons "$1" | awk -F: '/^fpr/ { print $10; exit }'; }
# new_key UID ALGO [gpg options]: a primary key that signs, exported to $work/UID.asc
new_key() {
    uid=$1
    algo=$2
    shift 2
    gpg $gpg_quiet "$@" --quick-gen-key "$uid" "$algo" sign 0 2>/dev/null
    gpg --armor --export "$uid" > "$work/$uid.asc"
}
sign() { gpg $gpg_quiet --armor --detach-sign "$@" 2>/dev/null; }

printf 'release bytes\n' > "$work/data"
printf 'line one\nline two\n' > "$work/lf.txt"
printf 'line one\r\nline two\r\n' > "$work/crlf.txt"
ok=verified

# The committed test key: its first signing subkey.
gpg $gpg_quiet --import "$keys/test-release-secret.asc" 2>/dev/null
test_key=$(fingerprint_of test@solvane.invalid)
subkey=$(gpg --list-keys --with-colons "$test_key" | awk -F: '/^sub/ { getline; print $10; exit }')
sign -u "$subkey!" --digest-algo SHA256 -o "$work/sub.asc" "$work/data"
expect "test key's signing subkey" "$keys/test-release-key.asc" "$work/data" "$work/sub.asc" "$ok"

expired_subkey=$(gpg --list-keys --with-colons "$test_key" | awk -F: '/^sub/ { getline; last = $10 } END { print last }')
sign --faked-system-time "20200101T010000!" -u "$expired_subkey!" -o "$work/expired-sub.sig" "$work/data"
expect "test key's expired subkey" "$keys/test-release-key.asc" "$work/data" "$work/expired-sub.sig" \
    "the signature is outside the release key's validity"

new_key ed ed25519
sign -u ed --digest-algo SHA512 -o "$work/ed.sig" "$work/data"
expect "Ed25519 primary" "$work/ed.asc" "$work/data" "$work/ed.sig" "$ok"
for bits in 2048 3072 4096; do
    new_key "rsa$bits" "rsa$bits"
    for digest in SHA256 SHA512; do
        sign -u "rsa$bits" --digest-algo $digest -o "$work/rsa$bits-$digest.sig" "$work/data"
        expect "RSA $bits $digest" "$work/rsa$bits.asc" "$work/data" "$work/rsa$bits-$digest.sig" "$ok"
    done
done
sign -u ed --textmode -o "$work/lf.sig" "$work/lf.txt"
expect "text signature over LF text" "$work/ed.asc" "$work/lf.txt" "$work/lf.sig" "$ok"
sign -u ed --textmode -o "$work/crlf.sig" "$work/crlf.txt"
expect "text signature over CR LF text" "$work/ed.asc" "$work/crlf.txt" "$work/crlf.sig" "$ok"

sqop generate-key "sqop <sqop@solvane.invalid>" > "$work/sqop.key"
sqop extract-cert < "$work/sqop.key" > "$work/sqop.cert"
sqop sign "$work/sqop.key" < "$work/data" > "$work/sqop.sig"
expect "sqop key and signature" "$work/sqop.cert" "$work/data" "$work/sqop.sig" "$ok"

unreadable="the signature is unreadable"
sign -u ed --digest-algo SHA1 -o "$work/sha1.sig" "$work/data"
expect "SHA-1 refused" "$work/ed.asc" "$work/data" "$work/sha1.sig" \
    "$unreadable: it uses SHA-1; only SHA-224, SHA-256, SHA-384 and SHA-512 are accepted"
expect "foreign key" "$work/rsa2048.asc" "$work/data" "$work/ed.sig" \
    "the signature was not made by the release key"
printf 'release bytez\n' > "$work/flipped"
expect "one flipped data byte" "$work/ed.asc" "$work/flipped" "$work/ed.sig" "the signature does not match the file"
# One character of the base64 body changed.
awk 'NR == 3 { c = substr($0, 5, 1); $0 = substr($0, 1, 4) (c == "A" ? "B" : "A") substr($0, 6) } { print }' \
    "$work/ed.sig" > "$work/ed-flipped.sig"
got=$("$verify" "$work/ed.asc" "$work/data" "$work/ed-flipped.sig")
case $got in
"$unreadable: "*) echo "ok   flipped armor character ($got)" ;;
*) echo "FAIL flipped armor character: $got"; failures=$((failures + 1)) ;;
esac
gpg $gpg_quiet -u ed --clear-sign -o "$work/clear.asc" "$work/data" 2>/dev/null
expect "clear-signed message" "$work/ed.asc" "$work/data" "$work/clear.asc" \
    "$unreadable: unexpected block type: PGP SIGNED MESSAGE"

# A key that expired yesterday, and a signature dated before its key.
two_days_ago=$(date -u -d '2 days ago' +%Y%m%dT%H%M%S)
gpg $gpg_quiet --faked-system-time "$two_days_ago!" --quick-gen-key expired ed25519 sign 1d 2>/dev/null
gpg --armor --export expired > "$work/expired.asc"
sign --faked-system-time "$two_days_ago!" -u expired -o "$work/expired.sig" "$work/data"
expect "key expired yesterday" "$work/expired.asc" "$work/data" "$work/expired.sig" \
    "the signature is outside the release key's validity"
sign --faked-system-time "20200101T000000!" --ignore-time-conflict -u ed -o "$work/early.sig" "$work/data"
expect "signature older than its key" "$work/ed.asc" "$work/data" "$work/early.sig" \
    "the signature is outside the release key's validity"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
