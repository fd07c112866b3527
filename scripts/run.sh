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
# The access-code settings ship with the project's values; a board keeps its own.
config="$root/opt/ZQ/prog/config/AccessCode.conf"
if [ ! -e "$config" ]; then
  install -D -m 600 controller/interfaces/config/AccessCode.conf "$config"
fi
if [ -x build/controller/generator/ctrl_generator ]; then
  exec build/controller/generator/ctrl_generator --root "$root"
fi
echo "ctrl_generator is not built yet"
