#!/usr/bin/env bash
# Configures and builds everything (three programs, tests, benchmarks) in ./build.
# Extra arguments go to the CMake configure step (e.g. -DKM_SANITIZE=thread).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KM_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir" -j"$(nproc)"
