#!/usr/bin/python3
# Connects the window of the process given (Pulsaro_Vuvud as scripts/run.sh
# started it) as a user does, through the desktop's accessibility bus
# (AT-SPI, with Debian's pyatspi): Connect pressed on the start frame, the
# user role log-on answered with OK for the operator, then the main window's
# title names the connected generator and its address, and the operate
# page's "System status" shows what the generator answered.
#   connect_window.py PID ADDRESS LIMIT_SECONDS
# Prints "connected: <title>" and "System status, <value>" and ends with 0;
# else prints what the window shows (its title, its dialogs and their
# texts) and ends with 1 (2: the program is not on the bus).
import os
import sys
import time

import pyatspi

# pc/testsupport: the accessibility tree's walk the test scripts share (no
# compiled copy left in the source tree)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
from atspi_tree import log, showing, walk  # noqa: E402


def find_application(pid, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        time.sleep(0.2)
    return None


def top_levels(app, role):
    found = []
    for i in range(app.childCount):
        acc = app.getChildAtIndex(i)
        if acc is not None and acc.getRoleName() == role and showing(acc):
            found.append(acc)
    return found


def main_window_title(app):
    frames = top_levels(app, "frame")
    return frames[0].name if frames else None


def press(container, name):
    for acc in walk(container):
        if acc.getRoleName() == "push button" and acc.name == name:
            return acc.queryAction().doAction(0)
    return False


def field_value(app, caption):
    """The shown text of the output field named by its caption (the
    caption's own label apart), None without one."""
    for acc in walk(app):
        if acc.name != caption or acc.getRoleName() != "label":
            continue
        try:
            if any(r.getRelationType() == pyatspi.RELATION_LABEL_FOR for r in acc.getRelationSet()):
                continue
        except Exception:
            continue
        return acc.description
    return None


def wait_for(read, limit):
    deadline = time.monotonic() + limit
    value = read()
    while not value and time.monotonic() < deadline:
        time.sleep(0.1)
        value = read()
    return value


def describe(app):
    log("window title: %r" % main_window_title(app))
    for dialog in top_levels(app, "dialog") + top_levels(app, "alert"):
        texts = [acc.name for acc in walk(dialog) if acc.getRoleName() == "label" and acc.name]
        log("shown: %s %r: %s" % (dialog.getRoleName(), dialog.name, " | ".join(texts)))


def main():
    pid, address, limit = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    app = find_application(pid, limit)
    if app is None:
        log("no application of process %d on the accessibility bus" % pid)
        return 2
    frames = wait_for(lambda: top_levels(app, "frame"), limit)
    if not frames or not wait_for(lambda: press(frames[0], "Connect"), limit):
        log("FAIL: no Connect button to press")
        describe(app)
        return 1
    logon = wait_for(lambda: [d for d in top_levels(app, "dialog") if d.name == "User role logon"], limit)
    if not logon:
        log("FAIL: no user role log-on after Connect")
        describe(app)
        return 1
    roles = [acc.name for acc in walk(logon[0]) if acc.getRoleName() == "combo box"]
    if roles != ["Operator"] or not press(logon[0], "OK"):
        log("FAIL: the log-on offers %r, no OK for the operator" % roles)
        describe(app)
        return 1
    suffix = "(%s)" % address
    title = wait_for(lambda: (main_window_title(app) or "").endswith(suffix) and main_window_title(app), limit)
    if not title:
        log("FAIL: the window's title names no generator at %s" % address)
        describe(app)
        return 1
    log("connected: %s" % title)
    status = wait_for(lambda: field_value(app, "System status"), limit)
    log("System status, %s" % status)
    if not status:
        log("FAIL: the operate page shows no system status")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
