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
# however the script ends, the set-up's firmware ends with it
factory_firmware=""
trap '[ -z "$factory_firmware" ] || kill -TERM "$factory_firmware" 2>/dev/null || true' EXIT
# The board reboots when its watchdog restarts it (a firmware starved of the
# processor for two of its watchdog's time-outs on a busy host does not
# trigger it in time): the firmware then ends with status 75, and the board
# boots again, as scripts/start_generator.sh starts it again. So does the
# set-up: the firmware starts again (on the ports of its first start once
# known) and the set-up tool begins anew (each of its steps gives the same
# result when repeated).
reboot_status=75
reboots_at_most=10
service_port=0
customer_port=0
reboots=0
cause=""
while :; do
  # this boot's lines start behind what the log holds now
  boot_offset=$(($(wc -c <"$factory_log") + 1))
  "$program" --root "$root" --service-port "$service_port" --customer-port "$customer_port" >>"$factory_log" 2>&1 &
  factory_firmware=$!
  # The firmware prints its service port once bound; a busy host may take long.
  factory_port=""
  for _ in $(seq 1 1200); do
    factory_port=$(tail -c +"$boot_offset" "$factory_log" |
      sed -n 's/^CEthernetServiceHandler: listening on port \([0-9][0-9]*\)$/\1/p' | head -n 1)
    [ -n "$factory_port" ] && break
    kill -0 "$factory_firmware" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$factory_port" ]; then
    if kill -0 "$factory_firmware" 2>/dev/null; then
      cause="ctrl_generator did not open its service port within 120 s"
      break
    fi
    wait "$factory_firmware" 2>/dev/null && status=0 || status=$?
    factory_firmware=""
  else
    if [ "$service_port" = 0 ]; then
      service_port=$factory_port
      customer_port=$(tail -c +"$boot_offset" "$factory_log" |
        sed -n 's/^CEthernetHandler: listening on port \([0-9][0-9]*\)$/\1/p' | head -n 1)
      customer_port=${customer_port:-0}
    fi
    # shellcheck disable=SC2046  # the three numbers of the identity
    if cause=$("$build/pc/Source_Com/generator-factory-setup" 127.0.0.1 "$factory_port" "$config" \
        $("$build/controller/generator/generator-config" --identity) "${KM09_SERIAL_NUMBER:-1}" 2>&1); then
      cause=""
      break
    fi
    cause=${cause#generator-factory-setup: }
    cause=${cause:-generator-factory-setup failed}
    # a firmware still running failed the set-up itself
    if kill -0 "$factory_firmware" 2>/dev/null; then
      break
    fi
    wait "$factory_firmware" 2>/dev/null && status=0 || status=$?
    factory_firmware=""
  fi
  if [ "$status" -eq "$reboot_status" ] && [ "$reboots" -lt "$reboots_at_most" ]; then
    reboots=$((reboots + 1))
    echo "run.sh: the board rebooted during its set-up; starting ctrl_generator again"
    continue
  fi
  # its exit status and last line tell why
  last=$(tail -c +"$boot_offset" "$factory_log" | grep -v '^[[:space:]]*$' | tail -n 1 || true)
  if [ -n "$factory_port" ]; then
    cause="$cause; ctrl_generator ended meanwhile (exit status $status${last:+, its last line: $last})"
  else
    cause="ctrl_generator ended before it opened its service port (exit status $status${last:+, its last line: $last})"
  fi
  [ "$reboots" = 0 ] || cause="$cause, after $reboots reboots of the board"
  break
done
if [ -n "$factory_firmware" ]; then
  kill -TERM "$factory_firmware" 2>/dev/null || true
  wait "$factory_firmware" 2>/dev/null || true
fi
if [ -n "$cause" ]; then
  echo "run.sh: the factory set-up of $root failed: $cause (firmware output: $factory_log)"
  exit 1
fi
date -u '+%Y-%m-%d %H:%M:%S UTC' > "$root/sim/factory-setup"
