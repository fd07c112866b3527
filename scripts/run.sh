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
# It runs until Ctrl-C (SIGINT) or SIGTERM. When the board reboots (the
# firmware ends with exit status 75), the firmware is started again, as the
# board boots again; any other end stops the script with that status.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only what this script runs (the firmware, its tools and simulators, the PC
# program); scripts/test.sh builds the rest, tests and benchmarks.
KM_BUILD_TARGETS="ctrl_generator generator-config generator-factory-setup canline-hub canline canopen-slave-sim dspboard plc Pulsaro_Vuvud" \
  scripts/build.sh
exec scripts/start_generator.sh
