#!/usr/bin/env bash
# Installs what is missing, builds, and starts the generator firmware inside
# the simulated board (board root ./board unless KM09_BOARD_ROOT is set).
# It serves the service protocol on TCP port ${KM09_SERVICE_PORT:-60001}, the
# customer protocol on ${KM09_CUSTOMER_PORT:-60002} (0: a free port, printed
# once bound) and both serial interfaces at the board's far ends
# <root>/dev/ttyPSC0.far (service) and <root>/dev/ttyPSC1.far (customer).
# The system CAN line "can0" runs on the board with simulated slaves for
# ${KM09_MODULES:-1} power modules (1..8): the master DSP (node 2), module
# DSPs 10..9+n and high-voltage supplies 20..19+n, whose objects files and
# the module configuration files qr77_12kw.xml .. qr77_96kw.xml are written
# into the board by generator-config.
# It runs until Ctrl-C (SIGINT) or SIGTERM, which end the PC program, the
# firmware and the CAN line (status 0). When the board reboots (the
# firmware ends with exit status 75), the firmware is started again, as the
# board boots again; when it ends by itself otherwise, one line says how
# and where its output is (<root>/sim/ctrl_generator.log), the rest stops
# too and the script ends with a status other than 0.
# A start prints what runs where and the problems met; KM09_VERBOSE=1 adds
# the build's output and the developer output of the firmware and the hub.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only what this script runs (the firmware, its tools and simulators, the PC
# program); scripts/test.sh builds the rest, tests and benchmarks.
targets="ctrl_generator generator-config generator-factory-setup canline-hub canline canopen-slave-sim dspboard plc Pulsaro_Vuvud"
build_dir=${KM_BUILD_DIR:-build}
if [[ -n "${KM09_VERBOSE:-}" && "${KM09_VERBOSE}" != 0 ]]; then
  KM_BUILD_TARGETS=$targets scripts/build.sh
else
  # one line, the build's output only when it fails
  build_log=$(mktemp)
  trap 'rm -f "$build_log"' EXIT
  printf 'run.sh: building ctrl_generator, its tools and Pulsaro_Vuvud in %s ...' "$build_dir"
  if ! KM_BUILD_TARGETS=$targets scripts/build.sh >"$build_log" 2>&1; then
    echo " failed:"
    cat "$build_log"
    exit 1
  fi
  if grep -q '^ninja: no work to do' "$build_log"; then
    echo " up to date"
  else
    echo " done"
  fi
  rm -f "$build_log"
  trap - EXIT
fi
exec scripts/start_generator.sh
