#!/usr/bin/env bash
# Configures and builds everything (three programs, tests, benchmarks) in ./build.
# Extra arguments go to the CMake configure step (e.g. -DKM_SANITIZE=thread);
# KM_BUILD_DIR names the build folder, KM_BUILD_JOBS the parallel jobs,
# KM_BUILD_TARGETS (blank-separated) limits the build to those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KM_BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null 2>&1; then  # rebuilds take objects from the cache
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
targets=()
for target in ${KM_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j"${KM_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
