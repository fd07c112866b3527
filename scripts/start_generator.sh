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
# KM_CTRL_GENERATOR names another firmware program (tests start stand-ins)
program=${KM_CTRL_GENERATOR:-$build/controller/generator/ctrl_generator}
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
hub=""       # the CAN line's hub
slaves=""    # the simulated slaves on it
window=""    # Pulsaro_Vuvud
firmware=""  # ctrl_generator
relay=""     # what copies the firmware's output to the terminal and its log
verbose=0
[[ -n "${KM09_VERBOSE:-}" && "${KM09_VERBOSE}" != 0 ]] && verbose=1
# The start time (in clock ticks since boot) of each process this run
# started, by its id: a process id is signalled only while it still names
# that process, never a later program that got the id of one that ended.
declare -A started=()
# start_time PID: the process's start time, from /proc/PID/stat (field 22,
# counted after the command name, which may hold blanks); fails when gone.
start_time() {
  local stat
  stat=$(</proc/"$1"/stat) || return 1
  stat=${stat##*) }
  set -- $stat
  echo "${20}"
} 2>/dev/null
# remember PID: the process was started by this run.
remember() {
  started[$1]=$(start_time "$1") || started[$1]=gone
}
# after S: the time S seconds from now, in µs; before DEADLINE: true until
# that time has come.
after() {
  echo $(( ${EPOCHREALTIME//[!0-9]/} + $1 * 1000000 ))
}
before() {
  (( ${EPOCHREALTIME//[!0-9]/} < $1 ))
}
# ours PID: the process this run started under that id still runs.
ours() {
  [ -n "${started[$1]:-}" ] && [ "$(start_time "$1")" = "${started[$1]}" ]
} 2>/dev/null
# Ends the processes given with SIGTERM, waits up to $1 s for them and kills
# what is left; only those of this run that still run are signalled.
end_processes() {
  local limit=$1 pid alive deadline
  local -a live=()
  shift
  for pid in "$@"; do
    ours "$pid" && live+=("$pid")
  done
  [ ${#live[@]} -gt 0 ] || return 0
  kill -TERM "${live[@]}" || true
  deadline=$(after "$limit")
  while before "$deadline"; do
    alive=0
    for pid in "${live[@]}"; do
      ours "$pid" && alive=1
    done
    [ "$alive" = 1 ] || break
    sleep 0.1
  done
  for pid in "${live[@]}"; do
    ! ours "$pid" || kill -KILL "$pid" || true
  done
  wait "${live[@]}" || true
} 2>/dev/null
# The window first (its link then closes as the program ends, not under
# it), then the firmware, the copy of its output, the CAN line last: the
# slaves before their hub (a slave that loses its hub says so on the
# terminal).
end_all() {
  end_processes 1 $stop_guard
  stop_guard=""
  end_processes 10 $window
  window=""
  end_processes 10 $firmware
  firmware=""
  end_processes 5 $relay $slaves
  slaves=""
  end_processes 5 $hub
  hub=""
}
# The helpers and the firmware each in a process group of their own: Ctrl-C
# reaches the script alone, which stops the window, then the firmware and
# the CAN line after it (the firmware never sees its line or peers vanish
# under it).
set -m
# The line's hub outlives a reboot of the firmware; the slaves join it. Its
# socket line goes to <root>/sim/canline-hub.log (to the terminal with
# KM09_VERBOSE), its errors to the terminal.
hub_output="$root/sim/canline-hub.log"
[ "$verbose" = 1 ] && hub_output=/dev/stdout
mkdir -p "$root/sim"
$build/controller/sim/canline-hub --root "$root" can0 >"$hub_output" &
hub=$!
remember $hub
sleep 0.5
slave_args=(--node 2 --objects "$objects/node2.objects")
for ((n = 1; n <= modules; n++)); do
  slave_args+=(--node $((9 + n)) --objects "$objects/node$((9 + n)).objects")
  slave_args+=(--node $((19 + n)) --objects "$objects/node$((19 + n)).objects")
done
$build/controller/sim/canopen-slave-sim --root "$root" --log "$root/sim/canopen/sdo.log" can0 "${slave_args[@]}" </dev/null >/dev/null &
slaves=$!
remember $slaves
trap end_all EXIT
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
# A port of 0 is a free one, which ctrl_generator prints once bound; the
# starts after a reboot keep it (the window's connection stays good).
if [ "$service_port" != 0 ] && [ "$customer_port" != 0 ]; then
  echo "run.sh: service protocol on TCP port $service_port, customer protocol on $customer_port"
fi
echo "run.sh: serial service interface at $root/dev/ttyPSC0.far, serial customer interface at $root/dev/ttyPSC1.far"
# The PC program, in a run folder made from pc/data whose state.ini selects
# the service protocol over Ethernet to the firmware's service port: it opens
# on its start frame with that connection chosen; the user presses Connect.
# On a free service port the connection is written, and the program
# started, once the firmware has bound it.
run_dir=${KM09_RUN_DIR:-$PWD/run}
mkdir -p "$run_dir"
cp -r pc/data/. "$run_dir"/
state_ini="$run_dir/state.ini"
if [ -f "$state_ini" ]; then  # keep the other groups (window, roles, special tabs)
  awk '/^\[/{skip=($0=="[InterfaceSettings]")} !skip' "$state_ini" > "$state_ini.new"
  mv "$state_ini.new" "$state_ini"
fi
# The terminal's standard error, for what the script starts while the
# firmware runs: there the script's own goes to /dev/null, so that bash's
# note of a job ended by a signal ("line N: PID Killed ...") does not reach
# the terminal; the script's own line says how the firmware ended.
exec 3>&2
pc_program=$build/pc/Pulsaro_Vuvud
with_window=0
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set): Pulsaro_Vuvud is not started; the firmware runs on"
elif [ ! -x "$pc_program" ]; then
  echo "run.sh: Pulsaro_Vuvud is not built yet; the firmware runs on"
else
  with_window=1
fi
connection_port=""
# The connection to the service port `$1` into state.ini, and the window started.
connect_window() {
  connection_port=$1
  # interface 2 = Ethernet, backend 6 = the service protocol over Ethernet
  cat >> "$state_ini" <<INI
[InterfaceSettings]
--selectedInterface=2
--IpAddress=127.0.0.1
--Port=$connection_port
--BackendType=6
INI
  if [ "$with_window" = 1 ]; then
    # Without a login session (no XDG_RUNTIME_DIR) Qt says so on the
    # terminal and picks a folder of its own: the window gets a private one
    # in its run folder instead.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
      export XDG_RUNTIME_DIR="$run_dir/.runtime"
      mkdir -p "$XDG_RUNTIME_DIR"
      chmod 0700 "$XDG_RUNTIME_DIR"
    fi
    (cd "$run_dir" && exec "$pc_program" 3>&-) &
    window=$!
    remember $window
    echo "run.sh: Pulsaro_Vuvud started in $run_dir (connection: 127.0.0.1:$connection_port, press Connect)"
  fi
} 2>&3
if [ "$service_port" != 0 ]; then
  connect_window "$service_port"
fi
# The firmware's output goes to the terminal and to its log (one per run of
# the script), through a pipe in the board's sim folder.
firmware_log="$root/sim/ctrl_generator.log"
: >"$firmware_log"
firmware_output="$root/sim/ctrl_generator.output"
rm -f "$firmware_output"
mkfifo "$firmware_output"
# The port that the firmware printed for its server `$1`
# ("CEthernetServiceHandler", "CEthernetHandler") once bound; empty before.
printed_port() {
  sed -n "s/^$1: listening on port \([0-9][0-9]*\)\$/\1/p" "$firmware_log" | head -n 1
}
reboot_status=75
stopping=0
# The firmware's time to end after Ctrl-C or SIGTERM, in s; then it is killed.
stop_limit=10
stop_guard=""  # what kills the firmware when its time is up
# Ctrl-C and SIGTERM end the window, then go to the firmware, which ends by
# itself; one that still runs stop_limit s after the first of them reached
# it is killed
stop() {
  stopping=1
  end_processes 10 $window
  window=""
  [ -n "$firmware" ] && ours "$firmware" || return 0
  kill -"$1" "$firmware" || true
  [ -z "$stop_guard" ] || return 0
  local deadline
  deadline=$(after "$stop_limit")
  (
    while ours "$firmware" && before "$deadline"; do
      sleep 0.1
    done
    if ours "$firmware"; then
      echo "run.sh: ctrl_generator did not end within $stop_limit s of the stop; killed (SIGKILL)"
      kill -KILL "$firmware" || true
    fi
  ) &
  stop_guard=$!
  remember $stop_guard
} 2>/dev/null
trap 'stop INT' INT
trap 'stop TERM' TERM
# One start of the firmware, to its end (its status in `status`).
run_firmware() {
  tee -a "$firmware_log" <"$firmware_output" 2>&3 3>&- &
  relay=$!
  remember $relay
  "$program" --root "$root" --service-port "$service_port" --customer-port "$customer_port" >"$firmware_output" 2>&1 3>&- &
  firmware=$!
  remember $firmware
  [ "$stopping" = 0 ] || stop TERM  # a stop that came while it started
  if [ -z "$connection_port" ]; then
    # the firmware's free service port once bound (a busy host may take long)
    local port="" tick
    for ((tick = 0; tick < 1200 && stopping == 0; tick++)); do
      port=$(printed_port CEthernetServiceHandler)
      [ -n "$port" ] && break
      ours "$firmware" || break
      sleep 0.1
    done
    if [ -n "$port" ] && [ "$stopping" = 0 ]; then
      connect_window "$port"
    elif [ "$with_window" = 1 ] && ours "$firmware" && [ "$stopping" = 0 ]; then
      echo "run.sh: ctrl_generator printed no service port within 120 s: Pulsaro_Vuvud is not started"
    fi
  fi
  status=0
  wait "$firmware" || status=$?
  while ours "$firmware"; do  # a trapped signal ended the wait, not the firmware
    status=0
    wait "$firmware" || status=$?
  done
  firmware=""
  wait "$relay" || true  # its last lines reach the terminal before the script's
  relay=""
} 2>/dev/null
while :; do
  [ "$stopping" = 0 ] || exit 0  # stopped before a start
  run_firmware
  if [ "$stopping" = 1 ]; then
    exit "$status"
  fi
  if [ "$status" -eq "$reboot_status" ]; then
    # the free ports of the first start stay the board's
    [ "$service_port" != 0 ] || service_port=$(printed_port CEthernetServiceHandler)
    [ "$customer_port" != 0 ] || customer_port=$(printed_port CEthernetHandler)
    service_port=${service_port:-0}
    customer_port=${customer_port:-0}
    echo "run.sh: the board rebooted; starting ctrl_generator again"
    continue
  fi
  if [ "$status" -gt 128 ]; then
    how="killed by signal $((status - 128))"
    if name=$(kill -l $((status - 128)) 2>/dev/null); then
      how+=", SIG$name"
    fi
  else
    how="exit status $status"
  fi
  echo "run.sh: ctrl_generator ended by itself ($how); its output is in $firmware_log;" \
    "the rest stops too (scripts/run.sh starts it all again)"
  [ "$status" -ne 0 ] || status=1
  exit "$status"
done
