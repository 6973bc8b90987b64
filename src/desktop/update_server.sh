# Sourced by the update tests and bench/update_download.sh: a local HTTPS
# server over $www whose certificate the test-key program trusts through
# SLX_TEST_CA_FILE, the tests' release key imported into a private
# GNUPGHOME, `sign`, `publish` and `manifest` to publish signed files, and
# `fail` counting `failures`. Before sourcing: `work` (a temporary folder,
# removed with everything in it at exit), `www` (the served folder in it)
# and `keys` (testdata/update).
GNUPGHOME=$work/gnupg
export GNUPGHOME no_proxy=127.0.0.1
mkdir -m 700 "$GNUPGHOME"
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    gpgconf --kill all 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null || { echo "openssl failed"; exit 1; }
export SLX_TEST_CA_FILE="$work/cert.pem"
python3 "$keys/https_server.py" "$work/cert.pem" "$work/key.pem" "$www" > "$work/port" 2>/dev/null &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
base="https://127.0.0.1:$(head -n 1 "$work/port")"

quiet="--batch --quiet --pinentry-mode loopback --passphrase="
gpg $quiet --import "$keys/test-release-secret.asc" 2>/dev/null
fingerprint=$(gpg --list-keys --with-colons test@solvane.invalid | awk -F: '/^fpr/ { print $10; exit }')
subkeys=$(gpg --list-keys --with-colons "$fingerprint" | awk -F: '/^sub/ { getline; print $10 }')
signing=$(echo "$subkeys" | head -n 1)
expired=$(echo "$subkeys" | tail -n 1)

# sign FILE [gpg options]: FILE.asc by the signing subkey unless the options say otherwise
sign() {
    file=$1
    shift
    [ $# -eq 0 ] && set -- -u "$signing!"
    rm -f "$file.asc"
    gpg $quiet --armor --detach-sign "$@" -o "$file.asc" "$file" 2>/dev/null
}

# publish: www/Solvane.AppImage signed, its `size` and `digest` taken
publish() {
    sign "$www/Solvane.AppImage"
    size=$(stat -c %s "$www/Solvane.AppImage")
    digest=$(sha256sum "$www/Solvane.AppImage" | cut -d' ' -f1)
}

# manifest VERSION [NAME URL SIZE SHA256 SIGNATURE_URL [FINGERPRINT]]: www/m.json, signed
manifest() {
    cat > "$www/m.json" <<JSON
{"schema": 1, "version": "$1", "released": "today", "key_fingerprint": "${7:-$fingerprint}",
 "files": {"linux-appimage": {"name": "${2:-Solvane.AppImage}", "url": "${3:-$base/Solvane.AppImage}",
   "size": ${4:-$size}, "sha256": "${5:-$digest}", "signature_url": "${6:-$base/Solvane.AppImage.asc}"}}}
JSON
    sign "$www/m.json"
}
