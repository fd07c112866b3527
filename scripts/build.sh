#!/usr/bin/env bash
# Configures and builds everything (three programs, tests, benchmarks) in ./build.
# Extra arguments go to the CMake configure step (e.g. -DKM_SANITIZE=thread);
# KM_BUILD_DIR names the build folder, KM_BUILD_JOBS the parallel jobs,
# KM_BUILD_TARGETS (blank-separated) limits the build to those targets.
# It compiles with clang when installed (in about 0.6 of GCC's CPU time),
# unless the arguments name a compiler (-DCMAKE_CXX_COMPILER=g++
# -DCMAKE_C_COMPILER=gcc takes GCC) or a toolchain file, or CC/CXX are set;
# without clang, CMake picks its default compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KM_BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null 2>&1; then  # rebuilds take objects from the cache
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# cached_compiler LANG: the compiler the build folder was configured with
# (the CMAKE_<LANG>_COMPILER entry of its cache), blank when there is none.
cached_compiler() {
  local cache=$build_dir/CMakeCache.txt
  [[ -f "$cache" ]] || return 0
  sed -n "s/^CMAKE_$1_COMPILER:[A-Z]*=//p" "$cache" | head -n 1
}

# is_clang PATH: whether PATH runs clang (/usr/bin/c++ may be either).
is_clang() {
  [[ -n "$1" ]] && "$1" --version 2>/dev/null | head -n 1 | grep -q clang
}

compiler=()
compiler_given=0
[[ -n "${CC:-}" || -n "${CXX:-}" ]] && compiler_given=1
for arg in "$@"; do
  case "$arg" in
    -DCMAKE_C_COMPILER[=:]* | -DCMAKE_CXX_COMPILER[=:]* | CMAKE_C_COMPILER[=:]* | \
      CMAKE_CXX_COMPILER[=:]* | -DCMAKE_TOOLCHAIN_FILE[=:]* | CMAKE_TOOLCHAIN_FILE[=:]* | \
      --toolchain*) compiler_given=1 ;;
  esac
done
if [[ "$compiler_given" = 0 ]] && command -v clang >/dev/null 2>&1 &&
  command -v clang++ >/dev/null 2>&1; then
  cached_c=$(cached_compiler C)
  cached_cxx=$(cached_compiler CXX)
  if [[ -z "$cached_c" && -z "$cached_cxx" ]]; then
    compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  elif ! is_clang "$cached_c" || ! is_clang "$cached_cxx"; then
    # Naming clang now would make CMake delete the cache and configure anew
    # without the options given to it before (only with those given now), so
    # the folder would change its settings unnoticed.
    cat >&2 <<MSG
scripts/build.sh: $build_dir was configured with another compiler ($cached_cxx);
the build compiles with clang now. Remove the folder and run again
(rm -rf $build_dir), or keep that compiler by naming it:
  scripts/build.sh -DCMAKE_C_COMPILER=${cached_c:-gcc} -DCMAKE_CXX_COMPILER=${cached_cxx:-g++} ...
MSG
    exit 1
  fi
  # a folder configured with clang keeps it
fi

# A new folder builds with Ninja when installed: on a cold two-core build the
# Makefiles spent about a fifth of the CPU outside the compiler (a process per
# object for its progress and dependencies, a pass over every target even when
# nothing changed). A folder keeps the generator it was made with; -G among
# the arguments or CMAKE_GENERATOR in the environment names another.
generator=()
generator_given=0
[[ -n "${CMAKE_GENERATOR:-}" ]] && generator_given=1
for arg in "$@"; do
  [[ "$arg" == -G* ]] && generator_given=1
done
if [[ "$generator_given" = 0 && ! -f "$build_dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi

cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${compiler[@]}" "$@"
targets=()
for target in ${KM_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j"${KM_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
