#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite on all cores.
#   scripts/test.sh [--sanitize address|thread] [cmake configure options...]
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
  set -- "-DKM_SANITIZE=$2" "${@:3}"
fi
scripts/setup.sh
scripts/build.sh "$@"
ctest --test-dir "${KM_BUILD_DIR:-build}" -j"$(nproc)" --output-on-failure
