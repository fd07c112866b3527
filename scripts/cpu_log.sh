#!/usr/bin/env bash
# Opt-in compiler and linker launcher that logs the CPU time of each run, to
# see where a build's CPU time goes. Not part of the normal build:
#   KM_CPU_LOG=/tmp/cpu.log cmake -S . -B build \
#     -DCMAKE_C_COMPILER_LAUNCHER=$PWD/scripts/cpu_log.sh \
#     -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/cpu_log.sh \
#     -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/cpu_log.sh
#   KM_CPU_LOG=/tmp/cpu.log cmake --build build
#   scripts/cpu_log.sh --report /tmp/cpu.log
# Each line of the log: user seconds, system seconds, compile or link, the
# target (its CMakeFiles/<target>.dir or, for a link, the output's name) and
# the output file.
set -euo pipefail
if [[ "${1:-}" == --report ]]; then
  exec python3 - "$2" <<'PY'
import collections, re, sys
rows = collections.defaultdict(lambda: [0.0, 0])
targets = collections.defaultdict(float)
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) < 4 or not re.match(r"^[0-9.]+$", parts[0]):
        continue
    user, sys_, kind, target = float(parts[0]), float(parts[1]), parts[2], parts[3]
    if re.search(r"_tests$", target):
        group = "test program"
    elif re.search(r"_bench$", target):
        group = "benchmark"
    elif re.search(r"_fuzz$", target):
        group = "fuzz program"
    else:
        group = "production"
    rows[(group, kind)][0] += user + sys_
    rows[(group, kind)][1] += 1
    targets[(target, kind)] += user + sys_
total = sum(v[0] for v in rows.values())
print(f"{'group':14} {'kind':8} {'runs':>5} {'CPU min':>8}")
for (group, kind), (cpu, n) in sorted(rows.items(), key=lambda kv: -kv[1][0]):
    print(f"{group:14} {kind:8} {n:5} {cpu / 60:8.1f}")
print(f"{'total':14} {'':8} {'':5} {total / 60:8.1f}")
print("\nthe 15 costliest targets:")
for (target, kind), cpu in sorted(targets.items(), key=lambda kv: -kv[1])[:15]:
    print(f"  {cpu / 60:6.1f} min  {kind:8} {target}")
PY
fi
log=${KM_CPU_LOG:-/dev/null}
kind=link out=
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    -c) kind=compile ;;
    -o) out=${args[i + 1]:-} ;;
  esac
done
if [[ $kind == compile && $out =~ CMakeFiles/([^/]+)\.dir/ ]]; then
  target=${BASH_REMATCH[1]}
else
  target=$(basename "${out:-unknown}")
fi
exec /usr/bin/time -a -o "$log" -f "%U %S $kind $target $out" "$@"
