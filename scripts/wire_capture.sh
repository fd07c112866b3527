#!/usr/bin/env bash
# Compares the answers of two builds of ctrl_generator byte for byte: the
# generator test WireAnswersCapture sends one table of requests over the
# service port, the serial service interface, the customer port and the CAN
# line's SDO server to each, and the exchanges are written to
# <out>/other.txt and <out>/this.txt. Exits 0 when both are the same.
#
#     scripts/wire_capture.sh OTHER_CTRL_GENERATOR [OUT_DIR]
#
# KM_BUILD_DIR names this tree's build folder (default ./build; it must hold
# generator_tests and ctrl_generator).
set -euo pipefail
cd "$(dirname "$0")/.."
other=${1:?usage: scripts/wire_capture.sh OTHER_CTRL_GENERATOR [OUT_DIR]}
out=${2:-wire-capture}
build_dir=${KM_BUILD_DIR:-build}
tests="$build_dir/controller/generator/generator_tests"
# the test reads the firmware's developer output
export KM09_VERBOSE=1
mkdir -p "$out"
rm -f "$out/other.txt" "$out/this.txt"
KM_CTRL_GENERATOR="$(realpath "$other")" KM_WIRE_CAPTURE="$out/other.txt" \
  "$tests" --gtest_filter='WireAnswersCapture.*' >/dev/null
KM_WIRE_CAPTURE="$out/this.txt" "$tests" --gtest_filter='WireAnswersCapture.*' >/dev/null
echo "$(wc -l <"$out/this.txt") exchanges each"
diff "$out/other.txt" "$out/this.txt" && echo "same answers byte for byte"
