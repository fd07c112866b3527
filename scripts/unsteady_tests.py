#!/usr/bin/env python3
"""Reads a ctest log written with --repeat until-pass and prints the tests
that failed once and then passed (one name a line). With --failed it prints,
for each test that failed on every run, the tail of its last output."""
import re
import sys

RESULT = re.compile(r"^\s*(?:\d+/\d+ )?Test\s+(#\d+): (\S+) .*\s[\d.]+ sec\s*$")
PASSED = re.compile(r"[\s*](Passed|Skipped)\s+[\d.]+ sec\s*$")
START = re.compile(r"^\s+Start\s+\d+: ")


def read_runs(path):
    runs = {}
    outputs = {}
    current = None
    with open(path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            match = RESULT.match(line)
            if match:
                name = match.group(1) + " " + match.group(2)
                outcome = "Passed" if PASSED.search(line) else line.split("...")[-1].split()[0].strip("*.")
                runs.setdefault(name, []).append(outcome)
                current = name if outcome != "Passed" else None
                if current:
                    outputs[name] = []
                continue
            if START.match(line) or line.startswith("The following tests"):
                current = None
                continue
            if current:
                outputs[current].append(line)
    return runs, outputs


def main():
    args = sys.argv[1:]
    show_failed = "--failed" in args
    args = [a for a in args if a != "--failed"]
    runs, outputs = read_runs(args[0])
    for name, outcomes in runs.items():
        passed_last = outcomes[-1] == "Passed"
        if show_failed and not passed_last:
            print(f"--- {name}: {', '.join(outcomes)}")
            for line in outputs.get(name, [])[-40:]:
                print(line)
        elif not show_failed and passed_last and len(outcomes) > 1:
            print(name)


if __name__ == "__main__":
    main()
