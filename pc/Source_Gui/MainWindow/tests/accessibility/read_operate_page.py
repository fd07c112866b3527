#!/usr/bin/python3
# Reads the operate page of the main window through the desktop's
# accessibility bus (AT-SPI, with Debian's pyatspi), as a screen reader
# sees it. Started by the window test (its parent process, the window's
# program) with a JSON file of what to expect:
#   {"tab": "Operate",
#    "fields": [{"caption": "System status", "kind": "output", "value": "Ready"}, ...],
#    "changer": "Tab 1 of 1",
#    "update": {"caption": "Nominal value CH3", "kind": "output", "value": "257"},
#    "turned": ["Tab 1 of 3", "Tab 2 of 3"]}
# Kinds: "output" (a label named by its caption, labelled by the caption,
# reporting its shown text as description and text), "input" (a text field
# named by its caption, its text the value), "lamp" (a label named by the
# bit's text, its state "on"/"off" as description and text; "statuslamp"
# the same in the window's header), "checkbox" (its checked state,
# "checked"/"unchecked").
# It reads every field, prints each as a screen reader would say it
# ("System status, Ready") and reads the page changer; then it prints
# "READY-FOR-UPDATE" and waits for a line on its input: the test has then
# written the update's new value to the device, and the field must follow
# within the time limit ("limit", seconds), with a text or description
# change event from the field on the bus. Then it prints
# "READY-FOR-PAGES" and waits for a line again: the test has then shown a
# task page of several tabs, whose changer must read the first of "turned";
# "Next page" is pressed through the bus and the changer must read the
# second. Exit status 0 when everything read matches, 1 otherwise, 2 when
# the window is not found. With KM_A11Y_DUMP set, the showing objects are
# written to that file first (role, name, description, text).
import json
import os
import sys
import time

import pyatspi

# pc/testsupport: the accessibility tree's walk the test scripts share (no
# compiled copy left in the source tree)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testsupport"))
from atspi_tree import log, showing, walk  # noqa: E402
from gi.repository import GLib


def relation_targets(acc, kind):
    targets = []
    try:
        for relation in acc.getRelationSet():
            if relation.getRelationType() == kind:
                targets.extend(relation.getTarget(i) for i in range(relation.getNTargets()))
    except Exception:
        pass
    return targets


def text_of(acc):
    try:
        return acc.queryText().getText(0, -1)
    except Exception:
        return None


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    parent = os.getppid()
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == parent:
                return app
        except Exception:
            continue
    return None


def dump(app, path):
    with open(path, "w", encoding="utf-8") as out:
        def visit(acc, depth):
            if depth > 60 or not showing(acc):
                return
            relations = ["%s:%s" % (r.getRelationType().value_nick, r.getTarget(0).name)
                         for r in acc.getRelationSet() if r.getNTargets()]
            out.write("%s%s %r desc=%r text=%r %s\n" % ("  " * depth, acc.getRoleName(), acc.name,
                                                      acc.description, text_of(acc), " ".join(relations)))
            for i in range(acc.childCount):
                child = acc.getChildAtIndex(i)
                if child is not None:
                    visit(child, depth + 1)
        visit(app, 0)


def changer_names(app, prefix):
    """The showing page changers: grouping objects named "Tab N of M"."""
    return [acc for acc in walk(app) if acc.name.startswith(prefix)
            and acc.getRoleName() not in ("label", "page tab", "push button", "text")]


def wait_for(read, wanted, limit):
    value = read()
    deadline = time.monotonic() + limit
    while value != wanted and time.monotonic() < deadline:
        time.sleep(0.1)
        value = read()
    return value


def task_pages(app):
    """The showing task pages (below the window's page stack, a layered
    pane): the window's header, with the generator's status lamps, apart."""
    stacks = []
    for acc in walk(app):
        if acc.getRoleName() == "layered pane":
            stacks.append(acc)
            break
    return stacks


def find_field(app, caption, kind):
    """The field a screen reader finds by its caption on the shown page (a
    status lamp: in the window's header)."""
    if kind == "statuslamp":
        kind = "lamp"
        candidates = walk(app)
    else:
        candidates = (a for stack in task_pages(app) for a in walk(stack))
    for acc in candidates:
        if acc.name != caption:
            continue
        role = acc.getRoleName()
        if relation_targets(acc, pyatspi.RELATION_LABEL_FOR):
            continue  # the caption itself
        if kind == "input" and role == "text":
            return acc
        if kind in ("output", "lamp") and role == "label":
            return acc
        if kind == "checkbox" and role == "check box":
            return acc
    return None


def read_field(acc, caption, kind):
    """(value as read, problems) of a field."""
    problems = []
    if kind == "checkbox":
        checked = acc.getState().contains(pyatspi.STATE_CHECKED)
        return ("checked" if checked else "unchecked"), problems
    text = text_of(acc)
    if kind == "input":
        return text, problems
    value = acc.description
    if text != value:
        problems.append("text %r differs from the description %r" % (text, value))
    if kind in ("output", "lamp", "statuslamp"):
        labels = [t.name for t in relation_targets(acc, pyatspi.RELATION_LABELLED_BY)]
        if caption not in labels:
            problems.append("not labelled by its caption (labelled by %r)" % labels)
    return value, problems


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        expected = json.load(f)
    limit = float(expected.get("limit", 15))
    app = None
    deadline = time.monotonic() + 30
    while app is None and time.monotonic() < deadline:
        app = find_application()
        if app is None:
            time.sleep(0.2)
    if app is None:
        log("no application of process %d on the accessibility bus" % os.getppid())
        return 2
    log("application: %r" % app.name)
    if os.environ.get("KM_A11Y_DUMP"):
        dump(app, os.environ["KM_A11Y_DUMP"])

    failures = 0
    for field in expected["fields"]:
        acc = find_field(app, field["caption"], field["kind"])
        if acc is None:
            log("FAIL %s: no %s field found by its caption" % (field["caption"], field["kind"]))
            failures += 1
            continue
        value, problems = read_field(acc, field["caption"], field["kind"])
        log("%s, %s" % (field["caption"], value))
        if value != field["value"]:
            problems.append("reads %r, the device holds %r" % (value, field["value"]))
        for problem in problems:
            log("FAIL %s: %s" % (field["caption"], problem))
        failures += len(problems)

    prefix = expected["changer"].split(" ")[0] + " "
    names = [acc.name for acc in changer_names(app, prefix)]
    log("page changer: %r" % names)
    if names != [expected["changer"]]:
        log("FAIL page changer: reads %r, expected %r" % (names, expected["changer"]))
        failures += 1

    # The events the window sends about the updated field (what makes a
    # screen reader speak a change), received while waiting for the value.
    update = expected["update"]
    told = []

    def listen(event):
        try:
            if event.source is not None and event.source.name == update["caption"]:
                told.append(event.type)
        except Exception:
            pass

    events = ("object:text-changed", "object:property-change:accessible-description")
    pyatspi.Registry.registerEventListener(listen, *events)
    context = GLib.MainContext.default()
    log("READY-FOR-UPDATE")
    sys.stdin.readline()
    acc = find_field(app, update["caption"], update["kind"])
    value = None

    def read_update():
        while context.iteration(False):
            pass
        return read_field(acc, update["caption"], update["kind"])[0]

    if acc is not None:
        value = wait_for(read_update, update["value"], limit)
        wait_for(lambda: read_update() and bool(told), True, limit)
    pyatspi.Registry.deregisterEventListener(listen, *events)
    log("after the update: %s, %s (events: %s)" % (update["caption"], value, ", ".join(sorted(set(told)))))
    if value != update["value"]:
        log("FAIL %s: reads %r after the update, the device holds %r" % (update["caption"], value, update["value"]))
        failures += 1
    if not told:
        log("FAIL %s: no text or description change event on the bus" % update["caption"])
        failures += 1

    log("READY-FOR-PAGES")
    sys.stdin.readline()
    first, second = expected["turned"]
    changers = changer_names(app, prefix)
    name = wait_for(lambda: [acc.name for acc in changer_names(app, prefix)], [first], limit)
    log("page changer: %r" % name)
    changers = changer_names(app, prefix)
    if name != [first] or not changers:
        log("FAIL page changer: reads %r, expected %r" % (name, first))
        return 1
    changer = changers[0]
    pressed = False
    for acc in walk(changer):
        if acc.getRoleName() == "push button" and acc.name == "Next page":
            pressed = acc.queryAction().doAction(0)
            break
    name = wait_for(lambda: changer.name, second, limit) if pressed else None
    log("page changer after Next page: %r" % name)
    if name != second:
        log("FAIL page changer: reads %r after Next page, expected %r" % (name, second))
        failures += 1
    log("failures: %d" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
