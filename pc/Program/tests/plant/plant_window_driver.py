#!/usr/bin/python3
# Drives the window of the process given (Pulsaro_Vuvud on a display) as a
# user and a screen reader do, from outside the program: clicks are real
# pointer events through the X server (xdotool), reads go through the
# desktop's accessibility bus (AT-SPI, Debian's pyatspi) without the
# client's cache, so that every read is answered by the program itself.
#   plant_window_driver.py
# It starts before the window: it answers "0 ok listening", then takes one
# line "window PID" once the window's process runs, and answers "0 ok ready"
# when it has found that window on the accessibility bus.
# Reads one command a line on its standard input, "ID COMMAND ARGUMENTS",
# and answers each with one line, "ID ok ..." or "ID fail ..." (the test
# drops the late answer of a command it stopped waiting for by its ID);
# times are in ms of the monotonic clock.
#   connect LIMIT_S       Connect, the operator's log-on, the connected title
#   locate                where the left menu's buttons and the task buttons are
#   learn TASK            the task's page shown (a click), its tabs kept
#   click NAME            one click on the located button NAME
#   clickpage TASK MS     click on the task's button; "ok <ms>" once its page
#                         shows, "fail" when not within MS
#   query MS              a screen reader's query (the main window's place, the
#                         left menu, the system status): "ok <ms> <status>" or
#                         "fail"
#   shows NAME MS         "ok <ms>" once a button NAME shows
#   showing NAME          "ok yes" while a button NAME shows, else "ok no"
#   state                 what the user steers (title, page, control, power,
#                         windows) in one line
#   texts                 every text shown, joined by " | "
#   menu                  the texts of the left menu's labels (its status line)
#   dismiss [TITLE]       the windows TITLE (any without) closed with their OK
import os
import subprocess
import sys
import threading
import time

from gi.repository import Gio, GLib

# How long the driver waits for the window to look for the accessibility bus.
BUS_LOOK_LIMIT_S = 60


def answer(text):
    print(text, flush=True)


def await_the_windows_look_for_the_bus():
    """The window's process (its id read from the input) once it has asked
    the session bus whether the accessibility bus runs.

    The accessibility bus starts at the first client that asks for it. Qt's
    bridge joins it only when it starts after the window asked (it then
    watches for the bus's start): a window that finds the bus already
    running connects to it but never registers. So the driver, which starts
    the bus with its first read, waits until the window has asked; a monitor
    of the session bus started before the window sees the question."""
    monitor = Gio.DBusConnection.new_for_address_sync(
        Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    askers = []
    asked = threading.Event()

    def seen(connection, message, incoming):
        if incoming and message.get_member() == "NameHasOwner":
            askers.append(message.get_sender())
            asked.set()
            return None
        return message

    monitor.add_filter(seen)
    rule = "type='method_call',interface='org.freedesktop.DBus',member='NameHasOwner',arg0='org.a11y.Bus'"
    monitor.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                      "BecomeMonitor", GLib.Variant("(asu)", ([rule], 0)), None, Gio.DBusCallFlags.NONE, -1, None)
    answer("0 ok listening")
    words = sys.stdin.readline().split()
    pid = int(words[1]) if len(words) == 2 and words[0] == "window" else 0
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    deadline = time.monotonic() + BUS_LOOK_LIMIT_S

    def process_of(sender):
        try:
            return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)),
                                 GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        except GLib.Error:
            return 0  # that client has gone

    checked = 0
    found = False
    while pid and not found and time.monotonic() < deadline:
        asked.wait(0.2)
        asked.clear()
        fresh = askers[checked:]
        checked += len(fresh)
        found = any(process_of(sender) == pid for sender in fresh)
    monitor.close_sync(None)
    return pid


WINDOW_PID = await_the_windows_look_for_the_bus() if __name__ == "__main__" else 0

import pyatspi  # noqa: E402  (the first read starts the accessibility bus)
from gi.repository import Atspi  # noqa: E402

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "testsupport"))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "Source_Com", "tests", "setupwindow"))
from atspi_tree import showing, walk  # noqa: E402
from connect_window import find_application, main_window_title, press, top_levels, wait_for  # noqa: E402

# The bus's limit on one read of the program while the test holds no
# bound of its own (a busy host draws slowly).
PATIENT_MS = 20000


def now_ms():
    return time.monotonic() * 1000.0


class Window:
    def __init__(self, app):
        self.app = app
        self.places = {}  # button name -> (x, y) on the screen
        self.tabs = {}  # task -> the tabs of its page
        self.menu = self.pages = self.status = None  # parts found by locate
        self.kept = {}  # button name -> the button, where it stays the same object

    def frame(self):
        frames = top_levels(self.app, "frame")
        return frames[0] if frames else None

    def buttons(self, part=None):
        """The buttons with a name below part (the main window without)."""
        found = {}
        part = part or self.frame()
        if part is None:
            return found
        for acc in walk(part):
            if acc.getRoleName() in ("push button", "check box") and acc.name:
                found.setdefault(acc.name, acc)
        return found

    def locate(self):
        # the parts the timed reads look in: the left menu, the task pages,
        # the operate page's system status
        frame = self.frame()
        for i in range(frame.childCount):
            part = frame.getChildAtIndex(i)
            if part.getRoleName() == "layered pane":
                self.pages = part
            elif any(acc.name == "Disconnect" for acc in walk(part)):
                self.menu = part
        self.status = next((acc for acc in walk(frame) if acc.getRoleName() == "label" and
                            acc.name == "System status" and acc.description), None)
        for name, acc in self.buttons().items():
            box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if box.width > 0 and box.height > 0:
                self.places[name] = (box.x + box.width // 2, box.y + box.height // 2)
        # the control button names what it does next
        for name in ("Take control", "Release control"):
            if name in self.places:
                self.places["control"] = self.places[name]
        return sorted(self.places)

    def click(self, name):
        x, y = self.places[name]
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)

    def shown_tabs(self):
        """The tabs of the task page that shows."""
        found = first(self.pages, lambda acc: acc.getRoleName() == "page tab list")
        if found is None:
            return None
        return tuple(found.getChildAtIndex(i).name for i in range(found.childCount))

    def checked(self, acc):
        return acc.getState().contains(pyatspi.STATE_CHECKED)

    def state(self):
        buttons = self.buttons(self.menu)
        tasks = [name for name, acc in buttons.items() if name in self.tabs and self.checked(acc)]
        control = [n for n in ("Take control", "Release control") if n in buttons]
        parts = [
            "title=%s" % main_window_title(self.app),
            "task=%s" % ",".join(tasks),
            "tabs=%s" % ",".join(self.shown_tabs() or ()),
            "control=%s%s" % (",".join(control), "(checked)" if control and self.checked(buttons[control[0]]) else ""),
            "power on=%s" % ("checked" if "Power on" in buttons and self.checked(buttons["Power on"]) else "-"),
            "power off=%s" % ("checked" if "Power off" in buttons and self.checked(buttons["Power off"]) else "-"),
        ]
        windows = sorted("%s %r" % (d.getRoleName(), d.name) for d in top_levels(self.app, "dialog") + top_levels(self.app, "alert"))
        parts.append("windows=%s" % ";".join(windows))
        return " ".join(parts)

    def texts(self):
        shown = []
        tops = top_levels(self.app, "frame") + top_levels(self.app, "dialog") + top_levels(self.app, "alert")
        for top in tops:
            for acc in walk(top):
                for text in (acc.name, acc.description):
                    if text and text.strip():
                        shown.append(text.strip())
                try:
                    content = acc.queryText().getText(0, -1)
                    if content and content.strip():
                        shown.append(content.strip())
                except Exception:
                    pass
        return " | ".join(shown)


def first(top, match):
    """The first showing object below top (top included) that matches,
    breadth first; None for none."""
    level = [top]
    while level:
        below = []
        for acc in level:
            if not showing(acc):
                continue
            if match(acc):
                return acc
            try:
                below.extend(acc.getChildAtIndex(i) for i in range(acc.childCount))
            except Exception:
                continue
        level = [acc for acc in below if acc is not None]
    return None


def status_value(frame):
    """The operate page's system status as a screen reader reads it."""
    for acc in walk(frame):
        if acc.getRoleName() == "label" and acc.name == "System status" and acc.description:
            return acc.description
    return ""


def run(window, command, rest):
    if command == "connect":
        limit = float(rest)
        frame = wait_for(window.frame, limit)
        # the start frame's button, kept: the frame shows it again after a disconnect
        window.kept["Connect"] = wait_for(lambda: first(frame, lambda acc: acc.getRoleName() == "push button" and
                                                       acc.name == "Connect"), limit)
        if not frame or not wait_for(lambda: press(frame, "Connect"), limit):
            return "fail no Connect button"
        logon = wait_for(lambda: [d for d in top_levels(window.app, "dialog") if d.name == "User role logon"], limit)
        if not logon or not press(logon[0], "OK"):
            return "fail no log-on"
        title = wait_for(lambda: (main_window_title(window.app) or "").endswith(")") and main_window_title(window.app), limit)
        if not title or "disconnected" in title:
            return "fail title %r" % main_window_title(window.app)
        status = wait_for(lambda: status_value(window.frame()), limit)
        return "ok %s; %s" % (title, status) if status else "fail no system status"
    if command == "locate":
        return "ok " + "|".join(window.locate())
    if command == "learn":
        window.click(rest)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            boxes = window.buttons()
            if rest in boxes and window.checked(boxes[rest]) and window.shown_tabs():
                window.tabs[rest] = window.shown_tabs()
                return "ok " + ",".join(window.tabs[rest])
            time.sleep(0.1)
        return "fail the page %s did not show" % rest
    if command == "click":
        if rest not in window.places:
            return "fail no button %r located" % rest
        window.click(rest)
        return "ok %.0f" % now_ms()
    if command == "clickpage":
        task, limit = rest.rsplit(" ", 1)
        if task not in window.tabs:
            return "fail the page %s was not learnt" % task
        pyatspi.setTimeout(int(limit), 0)
        window.click(task)
        clicked = now_ms()
        seen = None
        while now_ms() - clicked < float(limit):
            try:
                seen = window.shown_tabs()
            except Exception as error:
                seen = "no answer (%s)" % error
            if seen == window.tabs[task]:
                return "ok %.0f" % (now_ms() - clicked)
            time.sleep(0.02)
        return "fail %.0f ms after the click the page shows %s" % (now_ms() - clicked, seen)
    if command == "query":
        pyatspi.setTimeout(int(rest), 0)
        asked = now_ms()
        try:
            # as a screen reader reads the window: its place, the left
            # menu's buttons and status line, the system status
            box = window.frame().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            menu = [acc.name for acc in walk(window.menu)]
            status = window.status.description
            window.status.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            took = now_ms() - asked
            if "Disconnect" not in menu:
                return "fail %.0f no answer: the menu reads %r" % (took, menu)
            if box.width <= 0 or not status:
                return "fail %.0f no answer: %r %r" % (took, (box.width, box.height), status)
            return "ok %.0f %s" % (took, status)
        except Exception as error:
            return "fail %.0f no answer: %s" % (now_ms() - asked, error)
    if command == "shows":
        name, limit = rest.rsplit(" ", 1)
        pyatspi.setTimeout(int(limit), 0)
        asked = now_ms()
        while now_ms() - asked < float(limit):
            kept = window.kept.get(name)
            if (showing(kept) if kept else
                    first(window.frame(), lambda acc: acc.getRoleName() == "push button" and acc.name == name)):
                return "ok %.0f" % (now_ms() - asked)
            time.sleep(0.02)
        return "fail no %s within %.0f ms" % (name, now_ms() - asked)
    if command == "showing":
        kept = window.kept.get(rest)
        shown = showing(kept) if kept else first(window.frame(), lambda acc: acc.name == rest) is not None
        return "ok yes" if shown else "ok no"
    if command == "state":
        return "ok " + window.state()
    if command == "texts":
        return "ok " + window.texts()
    if command == "menu":
        return "ok " + " | ".join(acc.name for acc in walk(window.menu) if acc.getRoleName() == "label" and acc.name.strip())
    if command == "dismiss":
        closed = []
        for dialog in top_levels(window.app, "dialog") + top_levels(window.app, "alert"):
            if not rest or dialog.name == rest:
                if not press(dialog, "OK"):
                    return "fail no OK in %r" % dialog.name
                closed.append(repr(dialog.name))
        left = lambda: [d for d in top_levels(window.app, "dialog") + top_levels(window.app, "alert") if not rest or d.name == rest]
        deadline = time.monotonic() + 30
        while left() and time.monotonic() < deadline:
            time.sleep(0.1)
        if left():
            return "fail still shown: %s" % ";".join(repr(d.name) for d in left())
        return "ok " + ";".join(closed)
    return "fail unknown command %s" % command


def main():
    app = find_application(WINDOW_PID, 60) if WINDOW_PID else None
    if app is None:
        answer("fail the program is not on the accessibility bus")
        return 2
    app.set_cache_mask(Atspi.Cache.NONE)
    window = Window(app)
    answer("0 ok ready")
    for line in sys.stdin:
        number, _, line = line.strip().partition(" ")
        command, _, rest = line.partition(" ")
        pyatspi.setTimeout(PATIENT_MS, 0)
        try:
            answer("%s %s" % (number, run(window, command, rest)))
        except Exception as error:
            answer("%s fail %s: %s" % (number, command, error))
    return 0


if __name__ == "__main__":
    sys.exit(main())
