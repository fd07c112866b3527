#!/usr/bin/env bash
# Sets up a fresh board (KM09_BOARD_ROOT, default ./board) as a new
# generator leaves the factory, from an existing build (KM_BUILD_DIR,
# default ./build): the firmware starts once on free ports (its output in
# <root>/sim/factory-setup.log) and generator-factory-setup gives the board
# its identity (generator-config --identity, serial number
# KM09_SERIAL_NUMBER or 1), its identity record and the clock, saves, and
# erases the histories of that first start. Done, it writes
# <root>/sim/factory-setup; scripts/start_generator.sh runs it on a board
# without that mark. A failure prints one line naming its cause and ends
# with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${KM_BUILD_DIR:-build}")
root=${KM09_BOARD_ROOT:-$PWD/board}
program=$build/controller/generator/ctrl_generator
config="$root/opt/ZQ/prog/config/AccessCode.conf"
if [ ! -e "$config" ]; then
  install -D -m 600 controller/interfaces/config/AccessCode.conf "$config"
fi
mkdir -p "$root/sim"
# the last start was good, as scripts/start_generator.sh hands it on
export KM09STARTUPRESULT=${KM09STARTUPRESULT:-0}
factory_log="$root/sim/factory-setup.log"
echo "run.sh: a fresh board: setting it up as a new generator leaves the factory (log: $factory_log)"
# The log exists before the firmware starts: the background start opens it
# only once it runs, which on a busy host may be after the first look below.
: >"$factory_log"
"$program" --root "$root" --service-port 0 --customer-port 0 >>"$factory_log" 2>&1 &
factory_firmware=$!
# however the script ends, the set-up's firmware ends with it
trap 'kill -TERM "$factory_firmware" 2>/dev/null || true' EXIT
# The firmware prints its service port once bound; a busy host may take long.
factory_port=""
for _ in $(seq 1 1200); do
  factory_port=$(sed -n 's/^CEthernetServiceHandler: listening on port \([0-9][0-9]*\)$/\1/p' "$factory_log" | head -n 1)
  [ -n "$factory_port" ] && break
  kill -0 "$factory_firmware" 2>/dev/null || break
  sleep 0.1
done
cause=""
if [ -z "$factory_port" ]; then
  if kill -0 "$factory_firmware" 2>/dev/null; then
    cause="ctrl_generator did not open its service port within 120 s"
  else
    # its exit status and last line tell why (75: the board rebooted)
    wait "$factory_firmware" 2>/dev/null && status=0 || status=$?
    last=$(grep -v '^[[:space:]]*$' "$factory_log" | tail -n 1 || true)
    cause="ctrl_generator ended before it opened its service port (exit status $status${last:+, its last line: $last})"
  fi
else
  # shellcheck disable=SC2046  # the three numbers of the identity
  if ! cause=$("$build/pc/Source_Com/generator-factory-setup" 127.0.0.1 "$factory_port" "$config" \
      $("$build/controller/generator/generator-config" --identity) "${KM09_SERIAL_NUMBER:-1}" 2>&1); then
    cause=${cause#generator-factory-setup: }
    cause=${cause:-generator-factory-setup failed}
  else
    cause=""
  fi
fi
kill -TERM "$factory_firmware" 2>/dev/null || true
wait "$factory_firmware" 2>/dev/null || true
if [ -n "$cause" ]; then
  echo "run.sh: the factory set-up of $root failed: $cause (firmware output: $factory_log)"
  exit 1
fi
date -u '+%Y-%m-%d %H:%M:%S UTC' > "$root/sim/factory-setup"
