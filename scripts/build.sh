#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and assets in build/bin/).
# Compiles through ccache when it is installed (TESSORAN_CCACHE in CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSORAN_DEBUG_INFO=none >/dev/null
cmake --build build --parallel "$(nproc)"
