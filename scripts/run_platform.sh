#!/usr/bin/env bash
# Installs what is missing, builds, and starts the test firmware ctrl_platform
# inside the simulated board (board root ./board unless KM09_BOARD_ROOT is
# set). Both CAN lines run on the board, each with its hub and one
# simulated slave: "can0" (system CAN, the controller is node 1, slave node
# 2) and "can1" (module CAN, the controller is node 7, slave node 10), both
# at 500 kbit/s as the firmware's CAN testers set them; platform-config
# writes their slave assignment lists and the slaves' objects files first. The firmware serves
# the service protocol on TCP port ${KM09_SERVICE_PORT:-60001}, the customer
# protocol on ${KM09_CUSTOMER_PORT:-60002} and the serial interfaces at
# <root>/dev/ttyPSC0.far and <root>/dev/ttyPSC1.far.
# It runs until Ctrl-C (SIGINT) or SIGTERM, which end the firmware (about
# 2 s), the slaves and the hubs. When the board reboots (exit status 75) the
# firmware is started again; any other end stops the script with that status.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only what this script runs (the test firmware, its tools and simulators);
# scripts/test.sh builds the rest, tests and benchmarks.
KM_BUILD_TARGETS="ctrl_platform platform-config canline-hub canline canopen-slave-sim" scripts/build.sh
root=${KM09_BOARD_ROOT:-$PWD/board}
mkdir -p "$root"
config="$root/opt/ZQ/prog/config/AccessCode.conf"
if [ ! -e "$config" ]; then
  install -D -m 600 controller/interfaces/config/AccessCode.conf "$config"
fi
program=build/controller/platform_test/ctrl_platform
if [ ! -x "$program" ]; then
  echo "ctrl_platform is not built yet"
  exit 1
fi
objects="$root/sim/canopen"
# the slave assignment lists network.xml and network2.xml and the slaves'
# objects files, written from the dictionary's mapping rows
build/controller/platform_test/platform-config "$root/opt/ZQ/prog/config" "$objects"
helpers=()
trap 'kill "${helpers[@]}" 2>/dev/null || true' EXIT
# The hubs outlive a reboot of the firmware; the slaves join them.
for line in can0 can1; do
  build/controller/sim/canline-hub --root "$root" "$line" &
  helpers+=($!)
done
sleep 0.5
build/controller/sim/canopen-slave-sim --root "$root" --bitrate 500000 --log "$objects/sdo-can0.log" can0 \
  --node 2 --objects "$objects/node2.objects" </dev/null >/dev/null &
helpers+=($!)
build/controller/sim/canopen-slave-sim --root "$root" --bitrate 500000 --log "$objects/sdo-can1.log" can1 \
  --node 10 --objects "$objects/node10.objects" </dev/null >/dev/null &
helpers+=($!)
echo "run_platform.sh: CAN lines can0 (slave node 2) and can1 (slave node 10) at 500 kbit/s"
service_port=${KM09_SERVICE_PORT:-60001}
customer_port=${KM09_CUSTOMER_PORT:-60002}
echo "run_platform.sh: service protocol on TCP port $service_port, customer protocol on $customer_port"
reboot_status=75
firmware=""
# Ctrl-C and SIGTERM go to the firmware, which ends by itself
trap '[ -n "$firmware" ] && kill -INT "$firmware" 2>/dev/null' INT
trap '[ -n "$firmware" ] && kill -TERM "$firmware" 2>/dev/null' TERM
set -m  # the firmware in a process group of its own: Ctrl-C reaches it once, through the trap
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
  echo "run_platform.sh: the board rebooted; starting ctrl_platform again"
done
