#!/bin/sh
# The relay's systemd unit as systemd reads it (systemd-analyze verify,
# with the man page it names), and the hardening it must keep.
# usage: unit_check.sh UNIT RELAY_PROGRAM
# Exits 77 (skipped) where systemd-analyze is not installed.
set -u
[ $# -eq 2 ] || { echo "usage: $0 UNIT RELAY_PROGRAM" >&2; exit 2; }
unit=$1
program=$(readlink -f -- "$2")
fail() { echo "unit_check: FAIL: $*" >&2; exit 1; }

for line in 'DynamicUser=yes' 'NoNewPrivileges=yes' 'ProtectSystem=strict' 'ProtectHome=yes' 'PrivateTmp=yes' \
    'PrivateDevices=yes' 'RestrictAddressFamilies=AF_INET AF_INET6' 'CapabilityBoundingSet=' \
    'SystemCallFilter=@system-service' 'MemoryDenyWriteExecute=yes' \
    'ExecStart=/usr/bin/harmoa-relay --port 47131'; do
    grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
# No page is shipped, so none is served; the man page says how to add one.
grep '^ExecStart=' "$unit" | grep -q -- '--web' && fail "the unit serves --web, but no page is shipped"
echo "ok: the unit's hardening and command"

if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "unit_check: skipped: systemd-analyze is not installed (Debian package systemd)"
    exit 77
fi
work=$(mktemp -d) || fail "no scratch folder"
trap 'rm -rf "$work"' EXIT
# The unit as installed, but running the program just built (verify checks
# that the command exists), and the man page where man finds it.
sed "s#^ExecStart=/usr/bin/harmoa-relay#ExecStart=$program#" "$unit" >"$work/harmoa-relay.service"
mkdir -p "$work/man/man8"
cp "$(dirname "$unit")/harmoa-relay.8" "$work/man/man8/"
MANPATH="$work/man" timeout 30 systemd-analyze verify "$work/harmoa-relay.service" >"$work/verify.log" 2>&1 || {
    cat "$work/verify.log" >&2
    fail "systemd-analyze verify"
}
# verify prints what it merely dislikes without failing.
[ -s "$work/verify.log" ] && { cat "$work/verify.log" >&2; fail "systemd-analyze verify has remarks"; }
echo "ok: systemd-analyze verify"
