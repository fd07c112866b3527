#!/usr/bin/env bash
# Starts the generator firmware inside the simulated board as scripts/run.sh
# describes, from an existing build (KM_BUILD_DIR, default ./build): the CAN
# line with its simulated slaves, the PLC, the PC program on a display, and
# the firmware until Ctrl-C or SIGTERM (started again after a reboot).
# A fresh board (one the factory has not set up yet: no <root>/sim/factory-setup)
# is first set up as a new generator leaves the factory (scripts/factory_setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${KM_BUILD_DIR:-build}")
root=${KM09_BOARD_ROOT:-$PWD/board}
mkdir -p "$root"
# The access-code settings ship with the project's values; a board keeps its own.
config="$root/opt/ZQ/prog/config/AccessCode.conf"
if [ ! -e "$config" ]; then
  install -D -m 600 controller/interfaces/config/AccessCode.conf "$config"
fi
program=$build/controller/generator/ctrl_generator
if [ ! -x "$program" ]; then
  echo "ctrl_generator is not built yet"
  exit 1
fi
# Module configurations and the slaves' objects files, from the dictionary's family tables.
objects="$root/sim/canopen"
$build/controller/generator/generator-config "$root/opt/ZQ/prog/config" "$objects"
modules=${KM09_MODULES:-1}
case "$modules" in
  [1-8]) ;;
  *) echo "run.sh: KM09_MODULES must be 1 to 8, not $modules"; exit 2 ;;
esac
# The board's module-count switch (bits 8-11 of the I/O expander's port,
# the complement of the position) follows KM09_MODULES; the firmware reads
# it at start and loads the module configuration file of that count.
switch="$root/sys/bus/i2c/devices/0-0020/read"
port=$((0x0EFF))
if [ -s "$switch" ]; then
  port=$(( $(head -n 1 "$switch") ))
fi
port=$(( (port & ~0x0F00) | ((~modules & 0xF) << 8) ))
mkdir -p "$(dirname "$switch")"
printf '%u\n' "$port" > "$switch"
helpers=()
verbose=0
[[ -n "${KM09_VERBOSE:-}" && "${KM09_VERBOSE}" != 0 ]] && verbose=1
# The helpers and the firmware each in a process group of their own: Ctrl-C
# reaches the script alone, which stops the firmware first and the helpers
# after it (the firmware never sees its line or peers vanish under it).
set -m
# The line's hub outlives a reboot of the firmware; the slaves join it. Its
# socket line goes to <root>/sim/canline-hub.log (to the terminal with
# KM09_VERBOSE), its errors to the terminal.
hub_output="$root/sim/canline-hub.log"
[ "$verbose" = 1 ] && hub_output=/dev/stdout
mkdir -p "$root/sim"
$build/controller/sim/canline-hub --root "$root" can0 >"$hub_output" &
helpers+=($!)
sleep 0.5
slave_args=(--node 2 --objects "$objects/node2.objects")
for ((n = 1; n <= modules; n++)); do
  slave_args+=(--node $((9 + n)) --objects "$objects/node$((9 + n)).objects")
  slave_args+=(--node $((19 + n)) --objects "$objects/node$((19 + n)).objects")
done
$build/controller/sim/canopen-slave-sim --root "$root" --log "$root/sim/canopen/sdo.log" can0 "${slave_args[@]}" </dev/null >/dev/null &
helpers+=($!)
trap 'kill "${helpers[@]}" 2>/dev/null || true' EXIT
# the customer's PLC on the Profibus (inside ctrl_generator, beside the
# simulated master DSP board) exchanges one package per cycle while <root>/sim/plc
# says "run MS"; build/controller/sim/plc --root DIR steers it
mkdir -p "$root/sim"
printf 'run %s\n' "${KM09_PLC_CYCLE_MS:-50}" > "$root/sim/plc"
# The result of the last program start, as the board's start-up script hands
# it on: the firmware is (re)started here only after a clean stop or a
# reboot, so the last start was good ("0"); an update then keeps a backup of
# the program it replaces.
export KM09STARTUPRESULT=0
if [ ! -e "$root/sim/factory-setup" ]; then
  set +m  # in the script's process group: Ctrl-C ends the set-up too
  KM_BUILD_DIR=$build KM09_BOARD_ROOT=$root scripts/factory_setup.sh
  set -m
fi
echo "run.sh: master DSP board and PLC simulated inside ctrl_generator (dspboard --root $root, plc --root $root)"
echo "run.sh: system CAN line can0 with the master DSP (node 2), $modules module DSP(s) and $modules high-voltage supplies"
service_port=${KM09_SERVICE_PORT:-60001}
customer_port=${KM09_CUSTOMER_PORT:-60002}
# a port of 0 is a free one, which ctrl_generator prints once bound
if [ "$service_port" != 0 ] && [ "$customer_port" != 0 ]; then
  echo "run.sh: service protocol on TCP port $service_port, customer protocol on $customer_port"
fi
echo "run.sh: serial service interface at $root/dev/ttyPSC0.far, serial customer interface at $root/dev/ttyPSC1.far"
# The PC program, in a run folder made from pc/data whose state.ini selects
# the service protocol over Ethernet to the firmware's service port: it opens
# on its start frame with that connection chosen; the user presses Connect.
run_dir=${KM09_RUN_DIR:-$PWD/run}
mkdir -p "$run_dir"
cp -r pc/data/. "$run_dir"/
state_ini="$run_dir/state.ini"
if [ -f "$state_ini" ]; then  # keep the other groups (window, roles, special tabs)
  awk '/^\[/{skip=($0=="[InterfaceSettings]")} !skip' "$state_ini" > "$state_ini.new"
  mv "$state_ini.new" "$state_ini"
fi
# interface 2 = Ethernet, backend 6 = the service protocol over Ethernet
cat >> "$state_ini" <<INI
[InterfaceSettings]
--selectedInterface=2
--IpAddress=127.0.0.1
--Port=$service_port
--BackendType=6
INI
pc_program=$build/pc/Pulsaro_Vuvud
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set): Pulsaro_Vuvud is not started; the firmware runs on"
elif [ ! -x "$pc_program" ]; then
  echo "run.sh: Pulsaro_Vuvud is not built yet; the firmware runs on"
else
  (cd "$run_dir" && exec "$pc_program") &
  helpers+=($!)
  echo "run.sh: Pulsaro_Vuvud started in $run_dir (connection: 127.0.0.1:$service_port, press Connect)"
fi
reboot_status=75
firmware=""
# Ctrl-C and SIGTERM go to the firmware, which ends by itself
trap '[ -n "$firmware" ] && kill -INT "$firmware" 2>/dev/null' INT
trap '[ -n "$firmware" ] && kill -TERM "$firmware" 2>/dev/null' TERM
while :; do
  "$program" --root "$root" --service-port "$service_port" --customer-port "$customer_port" &
  firmware=$!
  status=0
  wait "$firmware" || status=$?
  while kill -0 "$firmware" 2>/dev/null; do  # a trapped signal ended the wait, not the firmware
    status=0
    wait "$firmware" || status=$?
  done
  firmware=""
  if [ "$status" -ne "$reboot_status" ]; then
    exit "$status"
  fi
  echo "run.sh: the board rebooted; starting ctrl_generator again"
done
