#!/usr/bin/env bash
# Authenticode signatures for the Windows program's files, with osslsigncode and the certificate the
# build is given in its environment (never in the tree):
#   KELBROOK_SIGN_PFX             the PFX (PKCS#12) file with the certificate and its private key
#   KELBROOK_SIGN_PASSWORD        the PFX file's password (may be empty)
#   KELBROOK_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server, so that signatures stay
#                                 valid after the certificate expires
#
#   sign.sh --tree <from folder> <to folder> <file>...   copies the files (paths below the folder),
#                                                        signing every .exe, .dll and .so on the way
#   sign.sh --file <in> <out>                            signs one file (the MSI) into out
#
# The password goes to osslsigncode through a pipe, never on a command line or into a file.
set -euo pipefail

die() { echo "sign.sh: $*" >&2; exit 1; }

[ -n "${KELBROOK_SIGN_PFX:-}" ] || die "KELBROOK_SIGN_PFX is not set in the build's environment"
[ -f "$KELBROOK_SIGN_PFX" ] || die "KELBROOK_SIGN_PFX names no file: $KELBROOK_SIGN_PFX"
command -v osslsigncode >/dev/null || die "osslsigncode is not installed (apt-get install osslsigncode)"

sign_file() {
  local in=$1 out=$2
  local stamp=()
  [ -n "${KELBROOK_SIGN_TIMESTAMP_URL:-}" ] && stamp=(-ts "$KELBROOK_SIGN_TIMESTAMP_URL")
  rm -f "$out"
  osslsigncode sign -pkcs12 "$KELBROOK_SIGN_PFX" -readpass <(printf '%s' "${KELBROOK_SIGN_PASSWORD:-}") \
    -h sha256 -n "Kelbrook Rental" "${stamp[@]}" -in "$in" -out "$out" >/dev/null ||
    die "signing $(basename "$in") failed"
}

case "${1:-}" in
  --tree)
    [ $# -ge 3 ] || die "usage: sign.sh --tree <from> <to> <file>..."
    from=$2 to=$3
    shift 3
    for place in "$@"; do
      mkdir -p "$(dirname "$to/$place")"
      case "$place" in
        *.exe | *.dll | *.so) sign_file "$from/$place" "$to/$place" ;;
        *) cp -f "$from/$place" "$to/$place" ;;
      esac
    done
    ;;
  --file)
    [ $# -eq 3 ] || die "usage: sign.sh --file <in> <out>"
    sign_file "$2" "$3"
    ;;
  *) die "usage: sign.sh --tree <from> <to> <file>... | sign.sh --file <in> <out>" ;;
esac
