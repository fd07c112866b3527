#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite on all cores.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh "$@"
ctest --test-dir "${KM_BUILD_DIR:-build}" -j"$(nproc)" --output-on-failure
