#!/usr/bin/env python3
"""Checks (and on request fixes) the #include lines of controller/ and pc/.

Every folder of controller/ that has a library declares itself in its
CMakeLists.txt with one call:

    km_folder(DEPS <folder> <folder> ...)

The folder's name is its path below controller/ ("base", "adapter/tcp").
A folder may include the headers of the folders it declares and of theirs in
turn, never of a folder above it (one that depends on it) nor of one it does
not declare. Includes name their folder relative to controller/
("system/errors/CErrorHandler.h"); only controller/ is on the include path. Test and
benchmark sources (tests/, bench/, fuzz/) may in addition include their own test
headers by a path relative to their file and the shared test support
(folders whose km_folder call says TESTONLY, like testsupport). A fuzz driver
is code of the folder it drives: the test support it includes declares only
that folder or folders below it, never one built on it.

The package folders of pc/ declare themselves the same way, in their
CMakeLists.txt:

    km_pc_folder(<library> [GUI] DEPS <pc folder> ... [MEMBERS <folder> ...]
                 [CONTROLLER <controller folder or header> ...]
                 [TEST_CONTROLLER <controller folder> ...] LINKS ...)
    km_pc_test_support(DEPS <pc folder> ... [CONTROLLER ...])   (pc/testsupport)
    km_pc_test_peer()      (a simulated peer, legacy-sim: only test code includes it)

Folder names are paths below pc/ ("Source_Com", "Pkg_File"); includes name
their folder relative to pc/. MEMBERS are folders whose files belong to the
declaring folder's library. CONTROLLER names the controller folders (or
single headers, "interfaces/AccessCode.h") whose code the folder shares;
TEST_CONTROLLER those that only its test programs include, with the test
headers below their tests/ folders.

  check_includes.py               check all of controller/ and pc/; exit 1
                                  naming file and line of each bad include
  check_includes.py --fix FILE..  rewrite the includes of the files to the
                                  folder-qualified path where each header
                                  lives now (found by its unique file name)
  check_includes.py --fix-all     the same for every file of controller/
                                  and pc/
  check_includes.py --order       print the folders in layer order with
                                  their declared dependencies
  check_includes.py --self-test   plants an upward include in a copy of
                                  the tree and checks that it is reported
"""

import os
import re
import shutil
import sys
import tempfile

SOURCE_SUFFIXES = ('.cpp', '.h', '.inc', '.def')
INCLUDE = re.compile(r'^(\s*#\s*include\s*)"([^"]+)"(.*)$')
KM_FOLDER = re.compile(r'^\s*km_folder\s*\(([^)]*)\)', re.MULTILINE)
TEST_DIRS = ('tests', 'bench', 'fuzz')


# How each tree declares its folders: the CMake calls, their keywords whose
# words are lists, the flag words, and the keyword of each kind of list.
CONTROLLER_CALLS = {
    'km_folder': {'testonly': False},
}
PC_CALLS = {
    'km_pc_folder': {'testonly': False},
    'km_pc_test_support': {'testonly': True},
    'km_pc_test_peer': {'testonly': True},
}
LIST_KEYWORDS = ('DEPS', 'LIBS', 'NAME', 'TEST_LINKS', 'EXCLUDE', 'DEFINES', 'LINKS', 'MEMBERS',
                 'CONTROLLER', 'TEST_CONTROLLER')
FLAG_KEYWORDS = ('NOTESTS', 'GUI')


class Tree:
    """The folders of one source tree (controller/ or pc/) with their
    declarations. `shared` is the controller tree whose folders and headers a
    pc/ folder may declare (CONTROLLER, TEST_CONTROLLER)."""

    def __init__(self, root, calls=None, shared=None):
        self.controller = root   # the tree's root folder
        self.calls = calls or CONTROLLER_CALLS
        self.shared = shared
        self.folders = {}    # name -> {'deps', 'testonly', 'members', 'controller', 'test_controller'}
        self.members = {}    # member folder -> declaring folder
        self.read_folders()
        if self.calls is PC_CALLS:
            # the plain C++ folders below every package (checked by check_pc)
            for name in PC_LAYERS:
                self.folders.setdefault(name, {'deps': [], 'testonly': False, 'members': [], 'controller': [],
                                               'test_controller': []})

    def read_folders(self):
        call = re.compile(r'^\s*(%s)\s*\(([^)]*)\)' % '|'.join(self.calls), re.MULTILINE)
        for directory, subdirs, files in os.walk(self.controller):
            subdirs[:] = [d for d in subdirs if d not in TEST_DIRS]
            if 'CMakeLists.txt' not in files:
                continue
            with open(os.path.join(directory, 'CMakeLists.txt')) as cmake:
                text = re.sub(r'#[^\n]*', '', cmake.read())
            match = call.search(text)
            if not match:
                continue
            words = match.group(2).split()
            name = os.path.relpath(directory, self.controller)
            info = {'deps': [], 'testonly': self.calls[match.group(1)]['testonly'], 'members': [],
                    'controller': [], 'test_controller': []}
            key = None
            for word in words:
                if word in LIST_KEYWORDS:
                    key = word
                elif word == 'TESTONLY':
                    info['testonly'] = True
                elif word in FLAG_KEYWORDS:
                    continue
                elif key in ('DEPS', 'MEMBERS', 'CONTROLLER', 'TEST_CONTROLLER'):
                    info[key.lower()].append(word)
            self.folders[name] = info
            for member in info['members']:
                self.members[member] = name

    def closure(self, name):
        seen, todo = set(), list(self.folders.get(name, {}).get('deps', []))
        while todo:
            dep = todo.pop()
            if dep not in seen:
                seen.add(dep)
                todo.extend(self.folders.get(dep, {}).get('deps', []))
        return seen

    def order(self):
        """Folders in layer order; raises on a cycle or an unknown dep."""
        done, order = set(), []

        def visit(name, path):
            if name in done:
                return
            if name in path:
                raise ValueError('dependency cycle: ' + ' -> '.join(path + [name]))
            if name not in self.folders:
                raise ValueError('unknown folder "%s" declared by %s' % (name, path[-1]))
            for dep in self.folders[name]['deps']:
                visit(dep, path + [name])
            done.add(name)
            order.append(name)

        for name in sorted(self.folders):
            visit(name, [])
        return order

    def folder_of(self, path):
        """(folder, is_test_code) of a file below controller/."""
        rel = os.path.relpath(path, self.controller).split(os.sep)
        is_test = False
        for i, part in enumerate(rel[:-1]):
            if part in TEST_DIRS:
                rel = rel[:i]
                is_test = True
                break
        else:
            rel = rel[:-1]
        while rel and '/'.join(rel) not in self.folders and '/'.join(rel) not in self.members:
            rel = rel[:-1]
        name = '/'.join(rel) if rel else None
        return self.members.get(name, name), is_test

    def sources(self):
        for directory, subdirs, files in os.walk(self.controller):
            subdirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(directory, name)

    def headers_by_name(self):
        names = {}
        for path in self.sources():
            parts = os.path.relpath(path, self.controller).split(os.sep)
            if any(p in TEST_DIRS for p in parts[:-1]) or path.endswith('.cpp'):
                continue
            names.setdefault(parts[-1], []).append('/'.join(parts))
        return names


def is_fuzz(path):
    """A source of a fuzz/ folder (a fuzz driver)."""
    return 'fuzz' in os.path.normpath(path).split(os.sep)[:-1]


def test_local(path, target):
    """A test header found from the test file's folder or one of its parents
    up to tests/ or bench/ (the test program's include path); a benchmark
    also finds the headers of its folder's tests/ (the stand-ins it shares)."""
    directory = os.path.dirname(path)
    while True:
        if os.path.isfile(os.path.join(directory, target)):
            return True
        if os.path.basename(directory) == 'bench':
            return os.path.isfile(os.path.join(os.path.dirname(directory), 'tests', target))
        if os.path.basename(directory) in TEST_DIRS or directory == os.path.dirname(directory):
            return False
        directory = os.path.dirname(directory)


def shared_problem(tree, folder, is_test, target):
    """None when a pc/ folder may include the controller header `target`,
    else the problem."""
    shared = tree.shared
    info = tree.folders[folder]
    declared = info['controller'] + (info['test_controller'] if is_test else [])
    if is_test:
        for name in info['test_controller']:
            if os.path.isfile(os.path.join(shared.controller, name, 'tests', target)):
                return None
    full = os.path.join(shared.controller, target)
    if not os.path.isfile(full):
        return 'does not name its folder'
    shared_folder, shared_is_test = shared.folder_of(full)
    if shared_is_test:
        return 'test header of the controller'
    for name in declared:
        if target == name or shared_folder == name:
            return None
    return '"%s" does not declare controller "%s" (CONTROLLER)' % (folder, shared_folder)


def check(tree):
    problems = []
    try:
        tree.order()
    except ValueError as error:
        problems.append('%s/*/CMakeLists.txt: %s' % (os.path.basename(tree.controller), error))
        return problems
    dependents = {}
    for name in tree.folders:
        for dep in tree.closure(name):
            dependents.setdefault(dep, set()).add(name)
    for path in tree.sources():
        folder, is_test = tree.folder_of(path)
        shown = os.path.relpath(path, os.path.dirname(tree.controller))
        if folder is None or (tree.calls is PC_CALLS and folder in PC_LAYERS):
            continue
        allowed = tree.closure(folder) | {folder}
        with open(path, errors='replace') as source:
            lines = source.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(2)
            where = '%s:%d: #include "%s"' % (shown, number, target)
            if is_test and (test_local(path, target) or target.endswith('.moc')):
                continue
            full = os.path.join(tree.controller, target)
            if not os.path.isfile(full) and tree.shared is not None:
                problem = shared_problem(tree, folder, is_test, target)
                if problem is not None:
                    problems.append(where + ': ' + problem)
                continue
            if not os.path.isfile(full):
                problems.append(where + ': does not name its folder (run --fix)')
                continue
            target_folder, target_is_test = tree.folder_of(full)
            if target_folder is None:
                problems.append(where + ': header outside every declared folder')
            elif target_is_test and not (is_test and target_folder == folder):
                problems.append(where + ': test header of another folder')
            elif target_folder in allowed:
                continue
            elif tree.folders[target_folder]['testonly']:
                # any test program may use the test support, even that of
                # a folder built on the tested one: a test program is a leaf.
                # A fuzz driver is code of the folder it drives: it takes its
                # support from a layer below that folder, never from one built
                # on it (that would close a cycle through the fuzz folder)
                if not is_test:
                    problems.append(where + ': "%s" is for tests only' % target_folder)
                elif is_fuzz(path):
                    above = sorted(tree.closure(target_folder) - allowed)
                    if folder in tree.closure(target_folder):
                        problems.append(where + ': cycle: fuzz driver of "%s" includes "%s", which is built on "%s"'
                                        % (folder, target_folder, folder))
                    elif above:
                        problems.append(where + ': fuzz driver of "%s" includes "%s", which declares "%s" '
                                        '(not "%s" or below it)' % (folder, target_folder, '", "'.join(above), folder))
            elif target_folder in dependents.get(folder, set()):
                problems.append(where + ': upward include: "%s" is above "%s"' % (target_folder, folder))
            else:
                problems.append(where + ': "%s" does not declare "%s" (km_folder DEPS)' % (folder, target_folder))
    return problems


# --- pc/ ------------------------------------------------------------------------
# Package folders of pc/ in layer order, lowest first. Includes there name
# their folder relative to pc/ ("GPF/paramFile.h"); a folder's library code
# includes only its own folder and those listed before it. Test and benchmark
# code may in addition include its test-local headers and the controller's
# headers (it links the controller libraries it cross-checks against).
PC_LAYERS = ['GPF']


def check_pc(pc):
    problems = []
    for position, folder in enumerate(PC_LAYERS):
        allowed = set(PC_LAYERS[:position + 1])
        root = os.path.join(pc, folder)
        for directory, subdirs, files in os.walk(root):
            subdirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                parts = os.path.relpath(path, root).split(os.sep)
                is_test = any(p in TEST_DIRS for p in parts[:-1])
                shown = os.path.relpath(path, os.path.dirname(pc))
                with open(path, errors='replace') as source:
                    lines = source.readlines()
                for number, line in enumerate(lines, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(2)
                    top = target.split('/')[0]
                    where = '%s:%d: #include "%s"' % (shown, number, target)
                    if is_test and test_local(path, target):
                        continue
                    if top in allowed and os.path.isfile(os.path.join(pc, target)):
                        continue
                    if os.path.isdir(os.path.join(pc, top)) and top not in allowed:
                        problems.append(where + ': upward include: "%s" is above "%s"' % (top, folder))
                    elif is_test and os.path.isfile(os.path.join(pc, '..', 'controller', target)):
                        continue
                    else:
                        problems.append(where + ': does not name a header of "%s" or below it' % folder)
    return problems


def fix(tree, paths):
    names = tree.headers_by_name()
    unresolved = 0
    for path in paths:
        path = os.path.abspath(path)
        _, is_test = tree.folder_of(path)
        with open(path, errors='replace') as source:
            lines = source.readlines()
        changed = False
        for i, line in enumerate(lines):
            match = INCLUDE.match(line.rstrip('\n'))
            if not match:
                continue
            target = match.group(2)
            if os.path.isfile(os.path.join(tree.controller, target)):
                continue
            if is_test and test_local(path, target):
                continue
            candidates = names.get(os.path.basename(target), [])
            if len(candidates) != 1:
                print('%s:%d: "%s": %s' % (path, i + 1, target,
                      'ambiguous: ' + ' '.join(candidates) if candidates else 'no such header'))
                unresolved += 1
                continue
            lines[i] = '%s"%s"%s\n' % (match.group(1), candidates[0], match.group(3))
            changed = True
        if changed:
            with open(path, 'w') as out:
                out.writelines(lines)
            print('fixed', os.path.relpath(path))
    return unresolved


def self_test_fuzz(tree, work):
    """A fuzz driver that includes test support built on the folder it drives
    must be reported as a cycle (a tree without such a pair passes)."""
    copy = os.path.join(work, 'fuzz-' + os.path.basename(tree.controller))
    shutil.copytree(tree.controller, copy, ignore=shutil.ignore_patterns('*.o', '*.a', 'build'))
    planted = Tree(copy, tree.calls, tree.shared)
    headers = [h for names in planted.headers_by_name().values() for h in names]
    pairs = [(p, h) for p in planted.sources() if is_fuzz(p)
             for h in sorted(headers)
             if planted.folders.get(planted.folder_of(os.path.join(copy, h))[0], {}).get('testonly')
             and planted.folder_of(p)[0] in planted.closure(planted.folder_of(os.path.join(copy, h))[0])]
    if not pairs:
        return 0
    victim, header = pairs[0]
    with open(victim, 'a') as out:
        out.write('#include "%s"\n' % header)
    expected = [p for p in check(planted) if 'cycle' in p and header in p]
    if len(expected) != 1:
        print('self-test FAILED: planted include of %s in fuzz driver %s was not reported' % (header, victim))
        return 1
    print('self-test passed: ' + expected[0].replace(work + os.sep, ''))
    return 0


def self_test(tree):
    """An upward include planted in a copy of the tree must be reported."""
    work = tempfile.mkdtemp(prefix='km-include-check-')
    try:
        copy = os.path.join(work, os.path.basename(tree.controller))
        shutil.copytree(tree.controller, copy,
                        ignore=shutil.ignore_patterns('*.o', '*.a', 'build'))
        planted = Tree(copy, tree.calls, tree.shared)
        if check(planted):
            print('self-test: the tree is not clean to start with')
            return 1
        order = planted.order()
        headers = [h for names in planted.headers_by_name().values() for h in names]
        # a header of the highest folder that has one, included by the lowest folder's first source
        header = next(h for folder in reversed(order) for h in sorted(headers)
                      if not planted.folders[folder]['testonly']
                      and planted.folder_of(os.path.join(copy, h))[0] == folder)
        victim = next(p for folder in order for p in planted.sources()
                      if planted.folder_of(p) == (folder, False) and p.endswith('.cpp')
                      and not (planted.calls is PC_CALLS and folder in PC_LAYERS))
        with open(victim, 'a') as out:
            out.write('#include "%s"\n' % header)
        problems = check(planted)
        expected = [p for p in problems if 'upward include' in p and header in p]
        if len(expected) != 1:
            print('self-test FAILED: planted include of %s in %s gave: %s' % (header, victim, problems))
            return 1
        print('self-test passed: ' + expected[0].replace(work + os.sep, ''))
        return self_test_fuzz(tree, work)
    finally:
        shutil.rmtree(work)


def trees():
    """The controller tree and the pc/ tree, which may declare controller code."""
    here = os.path.dirname(os.path.abspath(__file__))
    controller = os.environ.get('KM_CONTROLLER_DIR', os.path.join(here, '..', 'controller'))
    pc = os.environ.get('KM_PC_DIR', os.path.join(here, '..', 'pc'))
    controller_tree = Tree(os.path.abspath(controller))
    result = [controller_tree]
    if os.path.isdir(pc):
        result.append(Tree(os.path.abspath(pc), PC_CALLS, controller_tree))
    return result


def tree_of(all_trees, path):
    path = os.path.abspath(path)
    for tree in all_trees:
        if path.startswith(tree.controller + os.sep):
            return tree
    return all_trees[0]


def main(argv):
    all_trees = trees()
    if argv[:1] == ['--fix']:
        unresolved = 0
        for path in argv[1:]:
            unresolved += fix(tree_of(all_trees, path), [path])
        return 1 if unresolved else 0
    if argv[:1] == ['--fix-all']:
        return 1 if sum(fix(tree, list(tree.sources())) for tree in all_trees) else 0
    if argv[:1] == ['--self-test']:
        return max(self_test(tree) for tree in all_trees)
    if argv[:1] == ['--order']:
        for tree in all_trees:
            print('%s/' % os.path.basename(tree.controller))
            for name in tree.order():
                info = tree.folders[name]
                extra = ''
                if info['controller']:
                    extra += '  controller: ' + ' '.join(info['controller'])
                if info['testonly']:
                    extra += '  (tests only)'
                print('  %-20s %s%s' % (name, ' '.join(info['deps']) or '-', extra))
        return 0
    if argv:
        print(__doc__)
        return 2
    problems = []
    for tree in all_trees:
        problems += check(tree)
    problems += check_pc(os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'pc')))
    for problem in problems:
        print(problem)
    if problems:
        print('include check: %d problem(s)' % len(problems))
        return 1
    print('include check: %s, no upward or undeclared include'
          % ', '.join('%d folders of %s/' % (len(tree.folders), os.path.basename(tree.controller))
                      for tree in all_trees))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
