#!/usr/bin/env python3
"""Compiler launcher of the targets that compile a precompiled header.

Usage: km_pch_compile.py <source root> <build root> <compiler> <arguments...>

Runs the compile as given. When it writes a precompiled header (an output
ending in .pch or .gch), it also writes <header>.sum: a digest of what the
header is made from, the same in every checkout of the same code at any
path. ccache (sloppiness pch_external_checksum) hashes that file instead of
the compiled header, which holds the paths of the build folder, so a clone
at another path still finds the objects a build of the same code left in
the cache.

The digest covers the compiler (its real path, size and time, as ccache
checks it), the arguments and the preprocessed text of the header (every
header it includes, with their contents), both with the source and build
roots replaced by fixed names. A change in any header the precompiled
header takes in changes the digest, and so the cache key of every source
that uses it.

The sum is removed before the compile and written only after it succeeded:
a compiled header never stands beside a sum of an older one (without a sum,
ccache hashes the compiled header itself).
"""

import hashlib
import os
import shutil
import subprocess
import sys

# options whose value is a file the preprocessed text does not need
_DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
_DROP = {"-c", "-MD", "-MMD"}


def _output(args):
    for i, arg in enumerate(args[:-1]):
        if arg == "-o":
            return args[i + 1]
    return None


def _preprocess_args(args):
    out = []
    i = 0
    while i < len(args):
        arg = args[i]
        if arg in _DROP_WITH_VALUE:
            i += 2
            continue
        if arg in _DROP:
            i += 1
            continue
        if arg == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-emit-pch", "-fno-pch-timestamp"):
            i += 2
            continue
        out.append(arg)
        i += 1
    return out + ["-E"]


def _without_roots(text, roots):
    for root, name in roots:
        text = text.replace(root, name)
    return text


def main():
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    source_root, build_root = sys.argv[1], sys.argv[2]
    command = sys.argv[3:]
    output = _output(command)
    is_pch = output is not None and output.endswith((".pch", ".gch"))
    if is_pch:
        # the compile runs in a folder of the build tree: the output may be relative
        sum_path = output + ".sum"
        if os.path.exists(sum_path):
            os.remove(sum_path)

    status = subprocess.call(command)
    if status != 0 or not is_pch:
        return status

    # the build tree may lie inside the checkout: replace the longer first
    roots = sorted({(os.path.realpath(build_root), "<build>"), (build_root, "<build>"),
                    (os.path.realpath(source_root), "<source>"), (source_root, "<source>")},
                   key=lambda r: len(r[0]), reverse=True)
    compiler, args = command[0], command[1:]
    preprocessed = subprocess.run([compiler] + _preprocess_args(args), check=True,
                                  stdout=subprocess.PIPE).stdout.decode("utf-8", "surrogateescape")
    real = os.path.realpath(shutil.which(compiler) or compiler)
    info = os.stat(real)
    digest = hashlib.sha256()
    digest.update(f"compiler {real} {info.st_size} {info.st_mtime_ns}\n".encode())
    for arg in args:
        digest.update(b"arg " + _without_roots(arg, roots).encode("utf-8", "surrogateescape") + b"\n")
    digest.update(_without_roots(preprocessed, roots).encode("utf-8", "surrogateescape"))

    temporary = sum_path + ".tmp"
    with open(temporary, "w") as out:
        out.write(digest.hexdigest() + "\n")
    os.replace(temporary, sum_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
