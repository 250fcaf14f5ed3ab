#!/usr/bin/env bash
# Builds the native filter and imports the bundled example sheet, then shows the style
# records the host would receive.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh native
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset native >/dev/null
cmake --build --preset native --target cssfilter
build/native/cssfilter import examples/example.css -o build/example.stylelist &&
  build/native/cssfilter dump build/example.stylelist
