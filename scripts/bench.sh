#!/usr/bin/env bash
# Builds the tree (./build, or KM_BUILD_DIR), runs every benchmark program of
# it once and prints one table of the hot paths: path, project figure, floor
# figure measured in the same run, ratio, goal. The figures of each program
# are kept as JSON in <build>/bench-results/; KM_BENCH_FILTER limits the run
# to programs whose name matches that regular expression, KM_BENCH_SKIP_BUILD=1
# uses the tree as it is. A program that fails (a crash, a non-zero exit) or
# writes no figures has its rows marked "crashed", and the script then ends
# with status 1 after the table. Each program runs in a scratch folder of its
# own under the results, so files a program writes into its current folder
# (the PC program's "state.ini") stay out of the source tree.
#   scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KM_BUILD_DIR:-build}
if [[ "${KM_BENCH_SKIP_BUILD:-0}" != 1 ]]; then
  scripts/setup.sh
  scripts/build.sh
fi
out=$build_dir/bench-results
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)  # absolute: some programs move into a folder of their own
failed=0
mapfile -t programs < <(find "$build_dir" -type f -perm -u+x -name '*_bench' | sort)
for program in "${programs[@]}"; do
  name=$(basename "$program")
  if [[ -n "${KM_BENCH_FILTER:-}" && ! "$name" =~ ${KM_BENCH_FILTER} ]]; then
    continue
  fi
  echo "running $name" >&2
  # offscreen for the PC programs; the benchmarks of a program that fails
  # are listed in <name>.crashed, so that their rows say so
  status=0
  program=$(cd "$(dirname "$program")" && pwd)/$name
  mkdir -p "$out/work/$name"
  (cd "$out/work/$name" && QT_QPA_PLATFORM=offscreen "$program" --benchmark_format=json --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json) >"$out/$name.log" 2>&1 || status=$?
  if [[ $status -ne 0 || ! -s "$out/$name.json" ]]; then
    echo "  $name failed with status $status (see $out/$name.log)" >&2
    (cd "$out/work/$name" && QT_QPA_PLATFORM=offscreen "$program" --benchmark_list_tests=true) \
      >"$out/$name.crashed" 2>/dev/null || true
    [[ -s "$out/$name.crashed" ]] || echo "$name" >"$out/$name.crashed"
    failed=1
  fi
done
shopt -s nullglob
python3 scripts/bench_table.py "$out"/*.json "$out"/*.crashed || failed=1
exit "$failed"
