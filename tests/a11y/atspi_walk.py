#!/usr/bin/python3
"""Walks the client's screens as a screen reader sees them: over the accessibility bus (AT-SPI).

Runs the screenshot tour in its --atspi mode. At each screen the tour names, this walks the
window's AT-SPI tree and fails on:
  - an interactive object without a name,
  - a choice (the tour lists them) that is not a choice on the bus or lacks its checked state,
  - visible text (the tour lists it) that no object on the bus carries,
  - a password field whose text interface gives back what was typed,
  - a text the tour says a reader must have heard (a status change, a toast, a result) that no
    event a reader speaks carried: a notification being shown, or a name change of the
    focused object.
Exit 77 when the accessibility bus cannot be reached (the test is skipped), 1 on faults.

    atspi_walk.py TOOL ARGS...    (run under dbus-run-session and a display)
"""
import os
import subprocess
import sys
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)

SKIP = 77

try:
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as e:
    print(f"atspi: no AT-SPI bindings ({e})")
    sys.exit(SKIP)

INTERACTIVE = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON, Atspi.Role.PAGE_TAB, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.COMBO_BOX, Atspi.Role.LINK, Atspi.Role.SLIDER, Atspi.Role.SPIN_BUTTON,
    Atspi.Role.MENU_ITEM, Atspi.Role.LIST_ITEM, Atspi.Role.CHECK_MENU_ITEM,
    Atspi.Role.RADIO_MENU_ITEM, Atspi.Role.TABLE_CELL, Atspi.Role.DIALOG,
}
CHOICE = {
    Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.RADIO_BUTTON,
    Atspi.Role.PAGE_TAB, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.RADIO_MENU_ITEM,
}
SPOKEN_WHEN_SHOWN = {Atspi.Role.NOTIFICATION, Atspi.Role.ALERT}
PROBE = "tavo-atspi-probe"  # typed into password fields by the tour


def norm(text):
    return " ".join((text or "").split())


class Walker:
    def __init__(self, argv):
        self.argv = argv
        self.faults = []
        self.reported = set()
        self.heard = []        # texts a reader would have spoken since the last screen
        self.screens = 0
        self.app = None
        self.loop = GLib.MainLoop()
        self.buffer = b""
        self.proc = None

    # ---- events a reader speaks ----
    def on_event(self, event):
        try:
            source = event.source
            if event.type.startswith("object:state-changed:showing"):
                if event.detail1 and source.get_role() in SPOKEN_WHEN_SHOWN:
                    self.heard.append(norm(source.get_name()))
            elif event.type.startswith("object:property-change:accessible-name"):
                # A reader speaks the new name it is handed, for the focused object only
                # (Qt 6.4's bridge hands over the object, not the name: nothing is spoken).
                states = source.get_state_set()
                if states.contains(Atspi.StateType.FOCUSED) and isinstance(event.any_data, str):
                    self.heard.append(norm(event.any_data))
        except GLib.Error:
            pass

    # ---- the tree ----
    def find_app(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.proc.pid:
                    return app
            except GLib.Error:
                continue
        return None

    def walk(self, node, out, depth=0):
        if depth > 80:
            return
        try:
            states = node.get_state_set()
            if not states.contains(Atspi.StateType.SHOWING):
                return
            out.append(node)
            count = node.get_child_count()
        except GLib.Error:
            return
        for i in range(count):
            try:
                child = node.get_child_at_index(i)
            except GLib.Error:
                continue
            if child is not None:
                self.walk(child, out, depth + 1)

    def where(self, node):
        """The named things around a nameless object, to find it by."""
        inside = []
        try:
            for i in range(min(node.get_child_count(), 4)):
                child = node.get_child_at_index(i)
                if child is not None and norm(child.get_name()):
                    inside.append(norm(child.get_name()))
            parent = node.get_parent()
            around = norm(parent.get_name()) if parent is not None else ""
            desc = norm(node.get_description())
        except GLib.Error:
            return "?"
        return f"in '{around}', holding {inside}, described '{desc}'"

    def fault(self, screen, what, key=None):
        key = key or what
        if key in self.reported:
            return
        self.reported.add(key)
        self.faults.append(f"{screen}: {what}")
        print(f"atspi: {screen}: {what}", flush=True)

    def check_screen(self, screen, expected):
        context = GLib.MainContext.default()
        while context.pending():  # events sent before the screen was handed over
            context.iteration(False)
        self.screens += 1
        if self.app is None:
            self.app = self.find_app()
        if self.app is None:
            self.fault(screen, "the client is not on the accessibility bus")
            return
        nodes = []
        for i in range(self.app.get_child_count()):
            window = self.app.get_child_at_index(i)
            if window is not None:
                self.walk(window, nodes)

        texts = set()
        by_name = {}
        for node in nodes:
            try:
                role = node.get_role()
                name = norm(node.get_name())
                states = node.get_state_set()
            except GLib.Error:
                continue
            texts.add(name)
            if name:
                by_name.setdefault(name, []).append((node, role, states))
            text_iface = node.get_text_iface() if hasattr(node, "get_text_iface") else None
            body = ""
            if text_iface is not None:
                try:
                    body = norm(Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)))
                except GLib.Error:
                    body = ""
                texts.add(body)
            if role == Atspi.Role.PASSWORD_TEXT or PROBE in body:
                if PROBE in body or (role == Atspi.Role.PASSWORD_TEXT and body.strip("•●*")):
                    self.fault(screen, f"a password can be read through the text interface ({name or 'no name'})",
                               "password-readable")
            if role in INTERACTIVE and not name and states.contains(Atspi.StateType.ENABLED):
                self.fault(screen, f"{Atspi.role_get_name(role)} without a name ({self.where(node)})",
                           f"noname|{Atspi.role_get_name(role)}|{self.where(node)}")

        heard = " | ".join(self.heard)
        for kind, value in expected:
            if kind == "heard":
                if not any(value in h or h in value and h for h in self.heard):
                    self.fault(screen, f"not heard: '{value}' (heard: {heard or 'nothing'})",
                               f"heard|{screen}|{value}")
            elif kind == "text":
                if not any(value in t for t in texts):
                    self.fault(screen, f"visible text without an object: '{value}'", f"text|{value}")
            elif kind in ("choice", "chosen"):
                found = by_name.get(value, [])
                if not found:
                    self.fault(screen, f"choice '{value}' is not on the bus", f"choice|{value}")
                    continue
                node, role, states = found[0]
                if role not in CHOICE:
                    self.fault(screen, f"choice '{value}' is heard as {Atspi.role_get_name(role)}",
                               f"choicerole|{value}")
                elif kind == "chosen" and not (states.contains(Atspi.StateType.CHECKED)
                                               or states.contains(Atspi.StateType.SELECTED)):
                    self.fault(screen, f"chosen '{value}' lacks its checked state",
                               f"chosen|{value}")
                elif kind == "choice" and states.contains(Atspi.StateType.CHECKED):
                    self.fault(screen, f"'{value}' says checked but is not chosen",
                               f"unchosen|{value}")
        self.heard = []

    # ---- the tour ----
    def on_output(self, fd, condition):
        chunk = os.read(fd, 65536)
        if not chunk:
            self.loop.quit()
            return False
        self.buffer += chunk
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            text = line.decode("utf-8", "replace")
            if not text.startswith("atspi-screen\t"):
                print(text, flush=True)
                continue
            fields = text.split("\t")
            screen = fields[1]
            expected = []
            for field in fields[2:]:
                kind, _, value = field.partition(":")
                expected.append((kind, norm(value)))
            self.check_screen(screen, expected)
            try:
                self.proc.stdin.write(b"next\n")
                self.proc.stdin.flush()
            except BrokenPipeError:
                pass
        return True

    def run(self):
        try:
            Atspi.init()
            desktop = Atspi.get_desktop(0)
            desktop.get_child_count()
        except GLib.Error as e:
            print(f"atspi: the accessibility bus cannot be reached ({e.message})")
            return SKIP
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in ("object:state-changed:showing", "object:property-change:accessible-name",
                     "object:state-changed:focused"):
            self.listener.register(kind)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.proc = subprocess.Popen(self.argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=env)
        GLib.io_add_watch(self.proc.stdout.fileno(), GLib.IO_IN | GLib.IO_HUP, self.on_output)
        self.loop.run()
        code = self.proc.wait()
        print(f"atspi: {self.screens} screens walked, {len(self.faults)} faults")
        if code != 0:
            print(f"atspi: the tour ended with {code}")
            return 1
        if self.screens == 0:
            print("atspi: no screen was handed over")
            return 1
        return 1 if self.faults else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(Walker(sys.argv[1:]).run())
