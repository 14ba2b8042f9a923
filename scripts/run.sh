#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in server on loopback
# (game port 6310, lobby port 3300, update port 3100: the ports of the
# built-in game-area list) in the background, and runs Kavrel logged in to
# it as a guest (the program folder's kavrel-guest.json). The server stops
# when Kavrel ends. Arguments go to the server (tessoran-server --help).
#
# The server's CA certificate is written to ~/.config/quenlo/tessoran-ca.pem
# and set as the clients' "TlsCaFile" setting, so both TLS connections
# verify the server; "RegisterHost" and "RegisterPort" point Ravinor at it.
#
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY) Kavrel cannot open
# its window: the script says so and runs the server in the foreground.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

bin=build/bin
config="${XDG_CONFIG_HOME:-$HOME/.config}/quenlo"
mkdir -p "$config"
ca="$config/tessoran-ca.pem"
"$bin/tessoran-server" --write-ca "$ca" "$@"
echo "CA certificate: $ca"

# Sets one member of the settings file (one JSON object of string values,
# one member per line as the programs write it), keeping the others.
set_setting() {
    local settings="$config/settings.json"
    local value="${2//\\/\\\\}"
    value="${value//\"/\\\"}"
    local member="\"$1\" : \"$value\""
    if [ ! -s "$settings" ]; then
        printf '{\n\t%s\n}\n' "$member" > "$settings"
    elif grep -q "\"$1\"" "$settings"; then
        local line
        line=$(grep "\"$1\"" "$settings")
        local comma=""
        [[ "$line" == *, ]] && comma=","
        local escaped
        escaped=$(printf '%s' "$member$comma" | sed 's/[&|\\]/\\&/g')
        sed -i "s|^.*\"$1\".*\$|\t$escaped|" "$settings"
    else
        local escaped
        escaped=$(printf '%s' "$member," | sed 's/[&|\\]/\\&/g')
        sed -i "0,/{/s|{|{\n\t$escaped|" "$settings"
    fi
}
set_setting TlsCaFile "$ca"

echo "Add an account: $bin/tessoran-server --add-account NAME   (password on standard input)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Kavrel needs a display (DISPLAY or WAYLAND_DISPLAY is not set): the server runs in the foreground."
    exec "$bin/tessoran-server" "$@"
fi

work=$(mktemp -d)
ports="$work/ports"
"$bin/tessoran-server" --ports-file "$ports" "$@" &
server=$!
cleanup() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for _ in $(seq 600); do
    [ -s "$ports" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "tessoran-server did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$ports" ]; then
    echo "tessoran-server did not start listening" >&2
    exit 1
fi

# Ravinor started by hand registers on this server too (started from the
# login dialog it is told the lobby server of the area list).
read -r lobby_port _ < "$ports"
set_setting RegisterHost 127.0.0.1
set_setting RegisterPort "$lobby_port"

status=0
"$bin/kavrel" kavrel-guest.json || status=$?
exit "$status"
