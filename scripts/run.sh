#!/usr/bin/env bash
# Installs what is missing, builds, and starts the generator firmware inside
# the simulated board (board root ./board unless KM09_BOARD_ROOT is set).
# It runs until Ctrl-C (SIGINT) or SIGTERM.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
root=${KM09_BOARD_ROOT:-$PWD/board}
mkdir -p "$root"
if [ -x build/controller/generator/ctrl_generator ]; then
  exec build/controller/generator/ctrl_generator --root "$root"
fi
echo "ctrl_generator is not built yet"
