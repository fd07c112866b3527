#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite on all cores
# (twice as many tests at once as cores, at least 8).
#   scripts/test.sh [--sanitize address|thread] [cmake configure options...]
# Like every build of scripts/build.sh it compiles with clang, as CI does
# (in about 0.6 of GCC's CPU time); -DCMAKE_CXX_COMPILER=g++
# -DCMAKE_C_COMPILER=gcc among the options takes GCC instead.
# --sanitize builds in build-<sanitizer> (address: ASan with UBSan; thread:
# TSan) and runs the suite there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--sanitize" ]; then
  case "${2:-}" in
    address|thread) ;;
    *) echo "usage: $0 [--sanitize address|thread] [cmake options...]" >&2; exit 2 ;;
  esac
  export KM_BUILD_DIR=${KM_BUILD_DIR:-build-$2}
  if [ "$2" = thread ]; then
    # reports inside Qt, which is not built with TSan, are dropped (each
    # entry of the file says why); any other report fails its test
    export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
  else
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  fi
  set -- -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "-DKM_SANITIZE=$2" "${@:3}"
fi
scripts/setup.sh
scripts/build.sh "$@"
# the tests mostly wait, so more run at once than there are cores
jobs=$(nproc)
ctest --test-dir "${KM_BUILD_DIR:-build}" -j"$((jobs * 2 > 8 ? jobs * 2 : 8))" --output-on-failure
