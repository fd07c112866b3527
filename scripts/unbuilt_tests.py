#!/usr/bin/env python3
"""Prints a ctest exclusion regex of the tests of a build tree whose programs
that tree did not build (a tree built for some targets only): a test is left
out when ctest finds no program for it, or when its command names a file
below the tree that does not exist, as an argument or as the value of a
-DNAME=path argument.
   scripts/unbuilt_tests.py BUILD_DIR"""
import json
import os
import re
import subprocess
import sys


def main():
    build = os.path.realpath(sys.argv[1])
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    names = []
    for test in json.loads(listing).get("tests", []):
        if not test.get("command"):  # ctest found no program to run
            names.append(test["name"])
            continue
        for arg in test["command"]:
            path = arg.split("=", 1)[1] if arg.startswith("-D") and "=" in arg else arg
            if path.startswith(build + os.sep) and not os.path.exists(path):
                names.append(test["name"])
                break
    print("|".join("^" + re.escape(n) + "$" for n in names))


if __name__ == "__main__":
    main()
