#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stand-in server on
# loopback (lobby/game port 47001, update port 47002) in the foreground.
# Its CA certificate, which clients trust through the "TlsCaFile" setting,
# is written to ~/.config/quenlo/tessoran-ca.pem.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

config="${XDG_CONFIG_HOME:-$HOME/.config}/quenlo"
mkdir -p "$config"
build/bin/tessoran-server --write-ca "$config/tessoran-ca.pem"
echo "CA certificate: $config/tessoran-ca.pem"
echo "Add an account: build/bin/tessoran-server --add-account NAME   (password on standard input)"
exec build/bin/tessoran-server "$@"
