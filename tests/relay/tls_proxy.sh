#!/bin/sh
# The relay behind nginx terminating TLS, configured by the example in
# platform/linux/relay-nginx.conf (its addresses, port and certificate
# swapped for this machine's): a page's file over https and a room over
# wss. nginx runs from a private folder on 127.0.0.1 and a free port, the
# certificate is made here and trusted by the client alone.
# usage: tls_proxy.sh RELAY_PROGRAM SOURCE_DIR
# Exits 77 (skipped) where nginx is not installed (Debian package nginx-light).
set -u
[ $# -eq 2 ] || { echo "usage: $0 RELAY_PROGRAM SOURCE_DIR" >&2; exit 2; }
relay=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "tls_proxy: FAIL: $*" >&2; exit 1; }

nginx=$(command -v nginx || { [ -x /usr/sbin/nginx ] && echo /usr/sbin/nginx; }) || nginx=""
if [ -z "$nginx" ]; then
    echo "tls_proxy: skipped: nginx is not installed (Debian package nginx-light; ./test installs it)"
    exit 77
fi
command -v openssl >/dev/null 2>&1 || fail "openssl is not installed"

work=$(mktemp -d) || fail "no scratch folder"
relay_pid="" nginx_pid=""
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
    [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

timeout 30 openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
    -addext "subjectAltName=DNS:localhost" -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 ||
    fail "openssl could not make a certificate"

mkdir -p "$work/web/dat/se"
printf '<!doctype html><title>harmoa over TLS</title>\n' >"$work/web/index.html"
printf 'RIFF' >"$work/web/dat/se/命中.wav"

timeout 60 "$relay" --port 0 --bind 127.0.0.1 --web "$work/web" --stats 0 >"$work/relay.out" 2>"$work/relay.log" &
relay_pid=$!
relay_port=""
for _ in $(seq 100); do
    relay_port=$(sed -n 's/^relay port \([0-9][0-9]*\)$/\1/p' "$work/relay.out")
    [ -n "$relay_port" ] && break
    sleep 0.1
done
[ -n "$relay_port" ] || { cat "$work/relay.log" >&2; fail "the relay printed no port"; }

# A free port for nginx (another process could take it meanwhile; then
# nginx fails to start and says so).
port=$(timeout 10 python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

sed -e "s#listen 443 ssl;#listen 127.0.0.1:$port ssl;#" \
    -e "/listen \[::\]:443 ssl;/d" \
    -e "s#server 127.0.0.1:47131;#server 127.0.0.1:$relay_port;#" \
    -e "s#server_name relay.example.org;#server_name localhost;#" \
    -e "s#/etc/letsencrypt/live/relay.example.org/fullchain.pem#$work/cert.pem#" \
    -e "s#/etc/letsencrypt/live/relay.example.org/privkey.pem#$work/key.pem#" \
    "$src/platform/linux/relay-nginx.conf" >"$work/relay.conf"
for want in "listen 127.0.0.1:$port ssl;" "server 127.0.0.1:$relay_port;" "$work/cert.pem" "$work/key.pem"; do
    grep -qF "$want" "$work/relay.conf" || fail "the example no longer has the line this test adapts for: $want"
done
grep -v '^ *#' "$work/relay.conf" | grep -qE '443|47131|letsencrypt' && fail "the example has lines this test does not adapt"

mkdir -p "$work/tmp"
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/nginx.log warn;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    include $work/relay.conf;
}
CONF
timeout 30 "$nginx" -t -p "$work" -c "$work/nginx.conf" >"$work/nginx-t.log" 2>&1 || { cat "$work/nginx-t.log" >&2; fail "nginx -t"; }
timeout 60 "$nginx" -p "$work" -c "$work/nginx.conf" 2>>"$work/nginx.log" &
nginx_pid=$!
for _ in $(seq 100); do
    timeout 5 python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), timeout=1)" 2>/dev/null && break
    sleep 0.1
done

timeout 30 python3 "$here/tls_client.py" "$port" "$work/cert.pem" "$work/web/index.html" || {
    echo "--- nginx" >&2
    cat "$work/nginx.log" >&2
    echo "--- relay" >&2
    cat "$work/relay.log" >&2
    fail "the page and a room through nginx"
}
echo "tls_proxy: all passed"
