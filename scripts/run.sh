#!/usr/bin/env bash
# Installs what is missing, builds, and starts the programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -x build/bin/kavrel ]; then
  exec build/bin/kavrel "$@"
fi
echo "Built into build/bin/:"
ls build/bin
