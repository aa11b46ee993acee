#!/usr/bin/python3
"""What a screen reader finds in Quillnet, over AT-SPI.

Run by accessibility.sh inside a private D-Bus session, with DISPLAY naming a running X server.
Starts the AT-SPI bus launcher and quillnet, then, through pyatspi as a screen reader sees the
program: checks the names, roles and relations of the main window, its menus and every other
window of the program's list of windows, which the window tour prints (--windows), each opened
from the keyboard as the list says and closed with the button Escape presses in it; adds an
address book entry from the keyboard alone (xdotool), waiting at each step for the focus or
window that a screen reader would announce; and checks the file the entry went to. Prints every
failed expectation with what was found, then one closing line. Exits non-zero on any failure.
"""

import argparse
import ctypes
import os
import re
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

PROGRAM_NAME = "quillnet"
BOB_KEY = "01101001011010010110100101101001"
ADDRESS_BOOK_AFTER_ENTRY = b"\r\nbob\r\n" + BOB_KEY.encode() + b"\r\n"
WAIT_SECONDS = 20  # bound on every wait for the program; the steps take well under a second


class Fatal(Exception):
    """A failure after which the rest of the run would tell nothing."""


# -- the design names of the layout tables --------------------------------------------------

FORM_NAME = re.compile(r'\.name\s*=\s*"([^"]+)"')
# Control(Kind, "Name"...), or one of the tables' helpers HelpLine("Name"...) and
# DetailLine("Name"...), which make labels.
CONTROL = re.compile(
    r'(?:\bControl\(\s*(?:ControlKind::)?[A-Z]\w*\s*,|\b(?:HelpLine|DetailLine)\()\s*"([^"]*)"')
MENU_ROW = re.compile(r'\{\s*"(\w+)"\s*,\s*"[^"]*"\s*,\s*"\w*"\s*\}')
# The typed names of controls and menu items that code reaches, which their rows are written with:
# constexpr ControlName<Memo> kInputBox{"InputBox"}; constexpr MenuItemName kExitItem{"Exit1"};
TYPED_NAME = re.compile(r'\b(?:ControlName<\w+>|MenuItemName)\s+\w+\s*\{\s*"([^"]*)"\s*\}')
# Names every reading of the tables must find; without them the tables were misread.
KNOWN_DESIGN_NAMES = {
    "Form1", "Form2", "Form3", "Form4", "Form5", "Form6", "Form7", "Image1", "GroupBox1",
    "Label1", "Button1", "EncryptButton", "DecryptButton", "InputBox", "OutputBox",
    "UserPublicKey", "StatusInformation", "NewUserPublicKey", "AddressBook", "userkey",
    "Quillnet1", "Help1", "Help2", "AddEntry1", "About1",
}
# Design names that are also what a sighted user reads: the status box of Add Account is named
# Status and read "Status".
ALSO_SPOKEN = {"Status"}


def design_names(forms_dir):
    """The names the layout tables give windows, controls and menu items, less ALSO_SPOKEN."""
    names = set()
    files = sorted(Path(forms_dir).glob("*.cpp"))
    if not files:
        raise Fatal(f"no layout tables in {forms_dir}")
    for path in files:
        source = path.read_text(encoding="utf-8")
        names.update(FORM_NAME.findall(source))
        names.update(CONTROL.findall(source))
        names.update(MENU_ROW.findall(source))
        names.update(TYPED_NAME.findall(source))
    names.discard("")
    missing = KNOWN_DESIGN_NAMES - names
    if missing:
        raise Fatal(f"the layout tables were misread: no {sorted(missing)} among {sorted(names)}")
    return names - ALSO_SPOKEN


# -- the list of windows --------------------------------------------------------------------


@dataclass
class Listed:
    """A window of the program's list, as the window tour prints it (tests/ui/window_tour.cpp)."""
    object_name: str
    caption: str
    close: str = ""  # the caption of the button Escape presses in it; none in the main window
    opener: str = ""  # the object name of the window that opens it; none for the main window
    how: str = ""  # "menu" or "button"
    steps: list = field(default_factory=list)  # the menus along the way and the item, or the button


def listed_windows(tour):
    """The program's windows in the order of its list, the main window first."""
    try:
        printed = subprocess.run([tour, "--windows"], capture_output=True, text=True, check=True,
                                 timeout=WAIT_SECONDS,
                                 env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    except (OSError, subprocess.SubprocessError) as error:
        raise Fatal(f"the window tour did not list the windows: {error}") from None
    windows = []
    for line in printed.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 2:
            windows.append(Listed(*fields))
        elif len(fields) >= 6 and fields[4] in ("menu", "button"):
            windows.append(Listed(*fields[:5], steps=fields[5:]))
        else:
            raise Fatal(f"the window tour listed a window as {line!r}")
    if len(windows) < 2 or windows[0].opener or any(not w.opener for w in windows[1:]):
        raise Fatal(f"the window tour listed no main window and others after it: {windows}")
    return windows


# -- what each window holds -------------------------------------------------------------------


def show_the_book(session, window):
    """The book as the screen reader reads it, once its button shows it."""
    session.tab_to("push button", "Display Address Book")
    session.key("Return")
    shown = find(window, pyatspi.ROLE_TEXT, "Address book")

    def book_lines():
        lines = [line.strip() for line in text_of(shown[0]).splitlines()]
        return True if "bob" in lines and BOB_KEY in lines else (None, repr(lines))

    if shown:
        wait_for("the entry in the box Address book", book_lines)
        session.results.check(True, "the entry read from the box Address book")


@dataclass
class Holds:
    """What a screen reader must find in a window besides its caption: one object of each role
    (pyatspi's ROLE_ less its prefix) for each name, the boxes labelled by a label of their
    name, and what else to do in it before it is closed."""
    named: dict
    labelled: list = field(default_factory=list)
    then: Optional[Callable] = None


# By the windows' object names. The list of windows says which windows there are and how each is
# opened and closed; what they hold only their makers can say: a window the list gains needs its
# entry here, and fails the check until it has one.
WINDOW_HOLDS = {
    "Form2": Holds({"TEXT": ["Enter Screen Name (no spaces)", "Status", "New public key"],
                    "PUSH_BUTTON": ["Generate New Key", "Save New Account", "OK", "Cancel"]},
                   ["Enter Screen Name (no spaces)"]),
    "Form3": Holds({"TEXT": ["Enter Screen Name"],
                    "PUSH_BUTTON": ["Load Account", "Cancel"]}, ["Enter Screen Name"]),
    "Form4": Holds({"LABEL": ["The Quillnet developers"], "PUSH_BUTTON": ["OK"]}),
    "Form5": Holds({"TEXT": ["Address book"], "PUSH_BUTTON": ["Display Address Book", "OK"]},
                   then=show_the_book),
    "Form6": Holds({"TEXT": ["User's Screen Name", "User's Public Key"],
                    "PUSH_BUTTON": ["Add Entry", "Cancel"]},
                   ["User's Screen Name", "User's Public Key"]),
    "Form7": Holds({"LABEL": ["INSTRUCTIONS FOR USE"],
                    "PUSH_BUTTON": ["Read QUILLNET.DOC", "OK"]}),
    "GuideWindow": Holds({"TEXT": ["User guide"], "PUSH_BUTTON": ["OK"]}),
}


# -- results ---------------------------------------------------------------------------------


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, expected=None, found=None):
        if ok:
            self.passed += 1
            return True
        self.failed += 1
        message = f"FAIL: {what}"
        if expected is not None or found is not None:
            message += f"\n      expected: {expected}\n      found:    {found}"
        print(message, flush=True)
        return False


# -- the AT-SPI tree -------------------------------------------------------------------------

pyatspi = None  # imported once the accessibility bus is up: it connects to it on import


def describe(obj):
    if obj is None:
        return "nothing"
    try:
        return f"{obj.getRoleName()} '{obj.name}'"
    except GLib.GError as error:
        return f"an object that went away ({error.message})"


def children(obj):
    result = []
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            result.append(child)
    return result


def descendants(obj):
    """obj and everything below it, depth first, in the order of the tree."""
    stack = [obj]
    while stack:
        current = stack.pop()
        yield current
        stack.extend(reversed(children(current)))


def has_state(obj, state):
    return obj.getState().contains(state)


def find(root, roles, name):
    """The objects below root of one of `roles` (one role, or a tuple) named `name`."""
    roles = roles if isinstance(roles, tuple) else (roles,)
    return [o for o in descendants(root) if o.getRole() in roles and o.name == name]


def text_of(obj):
    return obj.queryText().getText(0, -1)


def related(obj, relation):
    targets = []
    for rel in obj.getRelationSet():
        if rel.getRelationType() == relation:
            targets += [rel.getTarget(i) for i in range(rel.getNTargets())]
    return targets


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """Polls probe() until it returns something true, and returns that. probe may return
    (None, found) to say what it found instead; that goes into the failure."""
    deadline = time.monotonic() + seconds
    found = "nothing yet"
    while True:
        try:
            result = probe()
            if isinstance(result, tuple) and result[0] is None:
                found = result[1]
            elif result:
                return result
        except GLib.GError as error:  # an object went away while it was read
            found = f"an error reading the tree: {error.message}"
        if time.monotonic() > deadline:
            raise Fatal(f"{what}: not within {seconds} s; found {found}")
        time.sleep(0.05)


def become_subreaper():
    """Makes the processes that this one's children leave behind its own children, so that
    they can be ended and reaped (Linux's PR_SET_CHILD_SUBREAPER)."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:
        print("note: cannot become a subreaper; detached services may outlive the run",
              file=sys.stderr)


def own_children():
    pids = []
    for children_file in Path("/proc/self/task").glob("*/children"):
        pids += [int(pid) for pid in children_file.read_text().split()]
    return pids


# -- the program -----------------------------------------------------------------------------


class Session:
    def __init__(self, args):
        self.args = args
        self.results = Results()
        self.processes = []
        self.app = None
        self.listed = []  # the program's list of windows, the main window first

    # processes

    def start(self, command, log, **options):
        process = subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True, **options)
        self.processes.append(process)
        return process

    def stop_all(self):
        """Ends each process this run started, with whatever it started in its process group
        (the bus launcher's accessibility bus and registry)."""
        for process in reversed(self.processes):
            # Asked first, then forced: the group may hold more than the process itself.
            for ending in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(process.pid, ending)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    if ending == signal.SIGKILL:
                        print(f"note: process {process.pid} did not end", file=sys.stderr)
        # What was started on their behalf and left behind (the bus daemon detaches the services
        # it starts) came to this process, the subreaper: it is ended and reaped here.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            left = own_children()
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                while os.waitpid(-1, os.WNOHANG)[0] > 0:
                    pass
            except ChildProcessError:
                return
            if not left:
                return
            time.sleep(0.05)
        print(f"note: processes {own_children()} did not end", file=sys.stderr)

    def start_accessibility_bus(self):
        launcher = self.args.launcher
        log = open(Path(self.args.logs) / "at-spi-bus-launcher.log", "wb")
        process = self.start([launcher, "--launch-immediately"], log)
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def launcher_owns_bus_name():
            if process.poll() is not None:
                raise Fatal(f"{launcher} ended with status {process.returncode}: "
                            + Path(log.name).read_text(errors="replace"))
            try:
                reply = session.call_sync(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", ("org.a11y.Bus",)),
                    GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 2000, None)
            except GLib.GError as error:
                return None, error.message
            pid = reply.unpack()[0]
            return True if pid == process.pid else (None, f"org.a11y.Bus owned by process {pid}")

        wait_for("the AT-SPI bus launcher on the session bus as org.a11y.Bus",
                 launcher_owns_bus_name)
        try:
            reply = session.call_sync(
                "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
            address = reply.unpack()[0]
            bus = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "ListNames", None, None,
                          Gio.DBusCallFlags.NONE, 5000, None)
        except GLib.GError as error:
            raise Fatal(f"the accessibility bus cannot be reached: {error.message}") from None
        print(f"   accessibility bus at {address}")
        global pyatspi
        import pyatspi as imported

        pyatspi = imported

    def start_program(self):
        folder = Path(self.args.folder)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        log = open(Path(self.args.logs) / "quillnet.log", "wb")
        process = self.start([self.args.program], log, cwd=folder, env=env)
        desktop = pyatspi.Registry.getDesktop(0)

        def registered():
            if process.poll() is not None:
                raise Fatal(f"quillnet ended with status {process.returncode}: "
                            + Path(log.name).read_text(errors="replace"))
            apps = children(desktop)
            for app in apps:
                if app.name == PROGRAM_NAME and app.get_process_id() == process.pid:
                    return app
            return None, "applications " + repr([a.name for a in apps])

        self.app = wait_for("quillnet among the applications on the accessibility bus (Qt's "
                            "AT-SPI bridge registers it there)", registered)
        self.quillnet = process

    # the tree

    @property
    def main_caption(self):
        return self.listed[0].caption

    def listed_window(self, object_name):
        return next(w for w in self.listed if w.object_name == object_name)

    def windows(self):
        return children(self.app)

    def window(self, name, roles):
        matches = [w for w in self.windows() if w.name == name]
        found = [describe(w) for w in matches] or [describe(w) for w in self.windows()]
        self.results.check(len(matches) == 1 and matches[0].getRole() in roles,
                           f"one window named '{name}'",
                           " or ".join(f"{role_name(r)} '{name}'" for r in roles), found)
        return matches[0] if matches else None

    def active_window(self):
        for window in self.windows():
            if has_state(window, pyatspi.STATE_SHOWING) and has_state(window,
                                                                     pyatspi.STATE_ACTIVE):
                return window
        return None

    def focus(self):
        """What has the keyboard focus: the innermost focused object of the active window."""
        window = self.active_window()
        if window is None:
            return None
        focused = [o for o in descendants(window) if has_state(o, pyatspi.STATE_FOCUSED)]
        return focused[-1] if focused else None

    def wait_focus(self, what, accept):
        def probe():
            focus = self.focus()
            return focus if focus is not None and accept(focus) else (None, describe(focus))

        return wait_for(what, probe)

    def wait_focus_on(self, role, name):
        return self.wait_focus(f"the focus on {role} '{name}'",
                               lambda o: o.getRoleName() == role and o.name == name)

    def wait_focused_text(self, name, text):
        """Waits for the focused box `name` to hold `text`."""

        def probe():
            focus = self.focus()
            if focus is None or focus.name != name:
                return None, describe(focus)
            held = text_of(focus)
            return True if held == text else (None, f"{describe(focus)} holding '{held}'")

        wait_for(f"'{text}' in the box '{name}'", probe)

    def wait_active_window(self, roles, name):
        def probe():
            window = self.active_window()
            if window is not None and window.getRole() in roles and window.name == name:
                return window
            return None, describe(window)

        return wait_for(f"'{name}' as the active window", probe)

    def wait_gone(self, window, what):
        def probe():
            try:
                gone = (window not in self.windows()
                        or not has_state(window, pyatspi.STATE_SHOWING))
            except GLib.GError:
                gone = True
            return True if gone else (None, describe(window) + " still showing")

        wait_for(what, probe)

    # the keyboard

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=True, timeout=WAIT_SECONDS)

    def key(self, *keys):
        self.xdotool("key", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def press_and_wait_move(self, key, before):
        """Presses key and waits for the focus to move away from `before`."""
        self.key(key)
        return self.wait_focus(f"the focus to move from {describe(before)} on {key}",
                               lambda o: before is None or o.path != before.path)

    def give_main_window_the_focus(self):
        """What a desktop does for a window that is started or comes back to the front; with no
        window manager on this display, xdotool does it."""

        def window_id():
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", f"^{self.main_caption}$"],
                capture_output=True, text=True, timeout=WAIT_SECONDS)
            ids = found.stdout.split()
            return ids[0] if ids else (None, "no such X window")

        xid = wait_for(f"an X window named '{self.main_caption}'", window_id)
        self.xdotool("windowfocus", "--sync", xid)
        return self.wait_active_window((pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW),
                                       self.main_caption)

    def choose_from_menu(self, path):
        """Opens the menus along `path` from the keyboard, as a screen reader user does: F10 or
        Alt selects the menu bar, Right and Down move until the wanted item is announced, Right
        opens a submenu, Return chooses."""
        # Both keys select the menu bar: the flows use them in turn.
        key = "F10" if getattr(self, "menus_opened", 0) % 2 == 0 else "alt"
        self.menus_opened = getattr(self, "menus_opened", 0) + 1
        self.key(key)
        focus = self.wait_focus(f"a menu of the menu bar focused after {key}",
                                lambda o: o.getRole() == pyatspi.ROLE_MENU_ITEM)
        self.results.check(focus.name == "Quillnet", f"{key} selects the first menu", "Quillnet",
                           describe(focus))
        for step, name in enumerate(path):
            move = "Right" if step == 0 else "Down"
            for _ in range(8):
                if focus.name == name:
                    break
                focus = self.press_and_wait_move(move, focus)
            if not self.results.check(focus.name == name, f"menu item '{name}' reached with "
                                      f"{move}", name, describe(focus)):
                raise Fatal(f"the menu item '{name}' cannot be reached")
            if step + 1 < len(path):
                # Down opens a menu of the menu bar, Right a submenu; either selects its first
                # item.
                focus = self.press_and_wait_move("Down" if step == 0 else "Right", focus)
        self.key("Return")

    def tab_to(self, role, name, limit=12):
        focus = self.wait_focus("the focus in the active window", lambda o: True)
        for _ in range(limit):
            if focus is not None and focus.getRoleName() == role and focus.name == name:
                return focus
            focus = self.press_and_wait_move("Tab", focus)
        raise Fatal(f"Tab does not reach {role} '{name}'; the last focus was {describe(focus)}")

    def open_listed(self, listed):
        """Opens a window of the list from the keyboard as the list says, its opener first where
        that is not the main window, and returns it once it is the active window."""
        if listed.opener == self.listed[0].object_name:
            self.give_main_window_the_focus()
        else:
            self.open_listed(self.listed_window(listed.opener))
        if listed.how == "menu":
            self.choose_from_menu(listed.steps)
        else:
            self.tab_to("push button", listed.steps[-1])
            self.key("Return")
        window = self.wait_active_window((pyatspi.ROLE_DIALOG,), listed.caption)
        self.window(listed.caption, (pyatspi.ROLE_DIALOG,))
        return window

    def close_listed(self, listed, window):
        """Closes a window opened by open_listed with the button Escape presses in it, then its
        opener, unless that is the main window, in the same way."""
        if not self.results.check(bool(listed.close), f"a button that closes '{listed.caption}'",
                                  "the caption of the button Escape presses", "none"):
            raise Fatal(f"'{listed.caption}' cannot be closed")
        self.tab_to("push button", listed.close)
        self.key("Return")
        self.wait_gone(window, f"{listed.caption} closed by its button {listed.close}")
        if listed.opener != self.listed[0].object_name:
            opener = self.listed_window(listed.opener)
            self.close_listed(opener, self.wait_active_window((pyatspi.ROLE_DIALOG,),
                                                              opener.caption))

    # checks

    def check_no_design_names(self, root, where):
        offenders, count = [], 0
        for obj in descendants(root):
            count += 1
            for heard in (obj.name, obj.description):
                if heard and heard.strip() in self.design_names:
                    offenders.append(f"{describe(obj)} (description '{obj.description}')")
        self.results.check(not offenders, f"no design name heard in {where} ({count} objects)",
                           "none", offenders)

    def check_named(self, root, role, names, where):
        """Exactly one object of `role` for each name."""
        for name in names:
            matches = find(root, role, name)
            heard = sorted(o.name for o in descendants(root) if o.getRole() == role)
            self.results.check(len(matches) == 1,
                               f"one {role_name(role)} named '{name}' in {where}",
                               f"'{name}' once", heard)

    def check_labelled_by(self, root, box_name, where):
        boxes = find(root, text_roles(), box_name)
        if not boxes:
            return
        labels = related(boxes[0], pyatspi.RELATION_LABELLED_BY)
        self.results.check(
            any(t.getRole() == pyatspi.ROLE_LABEL and t.name == box_name for t in labels),
            f"the box '{box_name}' in {where} labelled by the label '{box_name}' (LABELLED_BY)",
            f"label '{box_name}'", [describe(t) for t in labels])
        label = find(root, pyatspi.ROLE_LABEL, box_name)
        targets = related(label[0], pyatspi.RELATION_LABEL_FOR) if label else []
        self.results.check(
            any(t.path == boxes[0].path for t in targets),
            f"the label '{box_name}' in {where} a label for its box (LABEL_FOR)",
            f"text '{box_name}'", [describe(t) for t in targets])


def role_name(role):
    return Atspi.role_get_name(role)


def text_roles():
    return (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)


def run(session):
    results = session.results
    print("-- the accessibility bus")
    session.start_accessibility_bus()
    print("-- quillnet on it")
    session.start_program()
    app = session.app
    print(f"   found the application '{app.name}' (process {app.get_process_id()})")
    frame_roles = (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
    dialog_roles = (pyatspi.ROLE_DIALOG,)

    print("-- the main window")
    main_caption = session.main_caption
    frame = wait_for(f"a window named '{main_caption}'", lambda: next(
        (w for w in session.windows() if w.name == main_caption), None))
    session.window(main_caption, frame_roles)
    for button in ("Encrypt", "Decrypt"):
        matches = find(frame, pyatspi.ROLE_PUSH_BUTTON, button)
        results.check(len(matches) == 1, f"one push button '{button}' in the main window",
                      1, len(matches))
    boxes = ("User Public Key", "User Screen Name", "Remote Public Key", "Input", "Output",
             "Status")
    heard_boxes = sorted(o.name for o in descendants(frame) if o.getRole() in text_roles())
    for box in boxes:
        results.check(heard_boxes.count(box) == 1, f"one text box named '{box}' in the main window",
                      box, heard_boxes)
    for label in ("User Public Key", "User Screen Name", "Remote Public Key"):
        matches = find(frame, pyatspi.ROLE_LABEL, label)
        results.check(len(matches) == 1, f"the label reading '{label}' in the main window",
                      label, sorted(o.name for o in descendants(frame)
                                    if o.getRole() == pyatspi.ROLE_LABEL))
    for box in ("User Public Key", "User Screen Name", "Remote Public Key"):
        session.check_labelled_by(frame, box, "the main window")
    # The boxes' text, caret and editing state, as a screen reader reads them.
    for box, shown, editable in (("Input", "InputBox\n", True), ("Output", "OutputBox\n", False)):
        matches = find(frame, text_roles(), box)
        if len(matches) != 1:
            continue  # reported above
        results.check(text_of(matches[0]) == shown, f"the text of the box '{box}' read out",
                      shown, text_of(matches[0]))
        results.check(matches[0].queryText().caretOffset == 0, f"the caret of the box '{box}'",
                      0, matches[0].queryText().caretOffset)
        results.check(has_state(matches[0], pyatspi.STATE_EDITABLE) == editable,
                      f"the box '{box}' {'editable' if editable else 'read-only'}", editable,
                      not editable)
    images = [o.name for o in descendants(frame) if o.getRole() == pyatspi.ROLE_IMAGE]
    results.check(images == ["Quillnet banner"], "the banner image named", ["Quillnet banner"],
                  images)

    print("-- the menus")
    bars = [o for o in descendants(frame) if o.getRole() == pyatspi.ROLE_MENU_BAR]
    results.check(len(bars) == 1, "one menu bar in the main window", 1, len(bars))
    if bars:
        expected = {
            "Quillnet": [("Personal Information", ["Load Personal Account",
                                                   "Create A New Account"]),
                         ("Mail-Safe Output", None), ("Exit", None)],
            "Address Book": [("Add Entry", None), ("View Book", None)],
            "Help": [("Online Help", None), ("About", None)],
        }
        menus = children(bars[0])
        results.check([m.name for m in menus] == list(expected), "the menu bar's menus",
                      list(expected), [m.name for m in menus])

        def items_of(item):
            # A menu item that opens a menu has that menu as its one child.
            popups = [c for c in children(item) if c.getRole() == pyatspi.ROLE_POPUP_MENU]
            return children(popups[0]) if len(popups) == 1 else None

        for menu in menus:
            items = items_of(menu) or []
            wanted = expected.get(menu.name, [])
            results.check([i.name for i in items] == [w[0] for w in wanted],
                          f"the items of the menu '{menu.name}'", [w[0] for w in wanted],
                          [i.name for i in items])
            for item, (name, sub) in zip(items, wanted):
                if sub is None:
                    continue
                sub_items = items_of(item)
                results.check(sub_items is not None and [s.name for s in sub_items] == sub,
                              f"the submenu '{name}' of '{menu.name}' and its items", sub,
                              [s.name for s in sub_items] if sub_items is not None
                              else "no submenu")
    session.check_no_design_names(frame, "the main window")

    print("-- Address Book > Add Entry, from the keyboard")
    session.give_main_window_the_focus()
    session.choose_from_menu(["Address Book", "Add Entry"])
    dialog = session.wait_active_window(dialog_roles, "Add Entry")
    session.window("Add Entry", dialog_roles)
    session.wait_focus_on("text", "User's Screen Name")
    session.check_named(dialog, pyatspi.ROLE_TEXT, ["User's Screen Name", "User's Public Key"],
                        "Add Entry")
    session.check_named(dialog, pyatspi.ROLE_PUSH_BUTTON, ["Add Entry", "Cancel"], "Add Entry")
    for box in ("User's Screen Name", "User's Public Key"):
        session.check_labelled_by(dialog, box, "Add Entry")
    session.check_no_design_names(dialog, "Add Entry")

    session.type("bob")
    session.wait_focused_text("User's Screen Name", "bob")
    session.key("Tab")
    session.wait_focus_on("text", "User's Public Key")
    session.type(BOB_KEY)
    session.wait_focused_text("User's Public Key", BOB_KEY)
    session.key("Tab")
    session.wait_focus_on("push button", "Add Entry")
    session.key("Return")

    def message_box():
        window = session.active_window()
        if window is not None and window.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) \
                and window.name != "Add Entry":
            return window
        return None, describe(window)

    box = wait_for("a message box after Add Entry", message_box)
    results.check(box.name == "Update Complete", "the message box's caption", "Update Complete",
                  box.name)
    said = [o.name for o in descendants(box) if o.getRole() == pyatspi.ROLE_LABEL and o.name]
    results.check(said == ["Address Book is updated."], "what the message box says",
                  ["Address Book is updated."], said)
    session.check_no_design_names(box, "the message box")
    session.wait_focus_on("push button", "OK")
    session.key("Return")
    session.wait_gone(box, "the message box closed by Return")
    session.wait_gone(dialog, "Add Entry closed after the entry was added")
    book = Path(session.args.folder, "address.dat").read_bytes()
    results.check(book == ADDRESS_BOOK_AFTER_ENTRY, "address.dat after the entry",
                  ADDRESS_BOOK_AFTER_ENTRY, book)

    print("-- every other window of the list, from the keyboard")
    for listed in session.listed[1:]:
        print(f"   {listed.caption} ({listed.object_name})")
        holds = WINDOW_HOLDS.get(listed.object_name)
        results.check(holds is not None, f"what the window '{listed.caption}' "
                      f"({listed.object_name}) holds, in WINDOW_HOLDS of {Path(__file__).name}",
                      "an entry", "none")
        window = session.open_listed(listed)
        if holds is not None:
            for role, names in holds.named.items():
                session.check_named(window, getattr(pyatspi, "ROLE_" + role), names,
                                    listed.caption)
            for box in holds.labelled:
                session.check_labelled_by(window, box, listed.caption)
        session.check_no_design_names(window, listed.caption)
        if holds is not None and holds.then is not None:
            holds.then(session, window)
        session.close_listed(listed, window)

    print("-- the whole tree")
    session.check_no_design_names(app, "any window")
    status = session.quillnet.poll()
    results.check(status is None, "quillnet still running after the keyboard flows", "running",
                  f"ended with status {status}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the quillnet program")
    parser.add_argument("--folder", required=True, help="the folder to start it in")
    parser.add_argument("--forms", required=True, help="the folder of the layout tables")
    parser.add_argument("--tour", required=True,
                        help="the window tour, which lists the program's windows (--windows)")
    parser.add_argument("--launcher", required=True, help="at-spi-bus-launcher")
    parser.add_argument("--logs", required=True, help="the folder for the programs' output")
    args = parser.parse_args()
    # A stop from outside still ends what was started here.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    become_subreaper()

    session = Session(args)
    try:
        session.design_names = design_names(args.forms)
        print(f"   {len(session.design_names)} design names to listen for (all but "
              f"{', '.join(sorted(ALSO_SPOKEN))}, which is also read out)")
        session.listed = listed_windows(args.tour)
        print(f"   {len(session.listed)} windows in the program's list")
        run(session)
    except Fatal as error:
        session.results.check(False, str(error))
    except Exception as error:  # noqa: BLE001 - any error is a failure of the check
        session.results.check(False, f"{type(error).__name__}: {error}")
    finally:
        session.stop_all()
    results = session.results
    if results.failed:
        log = Path(args.logs) / "quillnet.log"
        if log.exists() and log.stat().st_size:
            print(f"--- what quillnet printed:\n{log.read_text(errors='replace')}", end="")
        print(f"accessibility: {results.passed} checks passed, {results.failed} failed")
        return 1
    print(f"accessibility: {results.passed} checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
