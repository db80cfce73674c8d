#!/usr/bin/python3
"""Desktop notices on Wayland, as a user of a Wayland session gets them.

    wayland_notice_test.py PLUGIN_HOST MODULE DESKTOP_TEST_HOST

Starts a headless Wayland compositor of its own (sway with its headless
backend), runs hosts with only WAYLAND_DISPLAY set, finds each notice's
window through the compositor, looks at what it draws (grim) and presses
keys on a virtual keyboard (wtype).
"""
import json
import os
import pathlib
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PATIENCE = 20.0
HOST, MODULE, TEST_HOST = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)


class Compositor:
    """sway on its headless backend. It refuses to run as root: then it runs
    as nobody, in a runtime directory of nobody's that root's clients reach."""

    def __init__(self):
        self.directory = tempfile.mkdtemp(prefix="tovrel-wayland-")
        config = pathlib.Path(self.directory, "config")
        config.write_text("xwayland disable\n")
        run_as = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.directory, nobody.pw_uid, nobody.pw_gid)
            os.chown(config, nobody.pw_uid, nobody.pw_gid)
            run_as = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        os.chmod(self.directory, 0o700)
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "XDG_RUNTIME_DIR": self.directory,
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
        }
        self.sway = subprocess.Popen(
            run_as + ["sway", "-c", str(config)],
            env=environment,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        deadline = time.monotonic() + PATIENCE
        self.display = None
        self.ipc = None
        while time.monotonic() < deadline and (self.display is None or self.ipc is None):
            time.sleep(0.02)
            for entry in os.listdir(self.directory):
                if entry.startswith("wayland-") and not entry.endswith(".lock"):
                    self.display = entry
                if entry.startswith("sway-ipc."):
                    self.ipc = os.path.join(self.directory, entry)
        self.clients = dict(os.environ)
        self.clients.pop("DISPLAY", None)
        self.clients.update(
            {"XDG_RUNTIME_DIR": self.directory, "WAYLAND_DISPLAY": self.display or "", "SWAYSOCK": self.ipc or ""}
        )
        # One virtual keyboard for the whole session: a client binds the
        # seat's keyboard only once there is one, so a keyboard made for one
        # key press would lose the press.
        self.keyboard = subprocess.Popen(["wtype", "-s", "3600000"], env=self.clients)
        time.sleep(0.2)

    def close(self):
        for process in (self.keyboard, self.sway):
            process.kill()
            process.wait()
        shutil.rmtree(self.directory, ignore_errors=True)

    def windows(self):
        tree = json.loads(
            subprocess.run(["swaymsg", "-t", "get_tree"], env=self.clients, capture_output=True, check=True).stdout
        )
        found = []

        def walk(node):
            if node.get("app_id") == "tovrel-notice":
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(tree)
        return found

    def next_notice(self, title, last_pid):
        """The next notice's window: titled `title`, of a helper not seen before."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            for window in self.windows():
                if window.get("name") == title and window.get("pid") not in (None, last_pid):
                    return window
            time.sleep(0.02)
        return None

    def press(self, window, key):
        """Presses `key` once the compositor has given the window the focus."""
        deadline = time.monotonic() + PATIENCE
        selector = f"[pid={window['pid']}] focus"
        while time.monotonic() < deadline:
            focused = subprocess.run(["swaymsg", selector], env=self.clients, capture_output=True)
            if focused.returncode == 0 and any(
                w.get("focused") and w.get("pid") == window["pid"] for w in self.windows()
            ):
                break
            time.sleep(0.02)
        subprocess.run(["wtype", "-k", key], env=self.clients, check=True)

    def drawn_lines(self, window):
        """How many lines of text the window draws above its button row."""
        rect = window["rect"]
        content = window["window_rect"]  # inside the compositor's frame and title bar
        geometry = f"{rect['x'] + content['x']},{rect['y'] + content['y']} {content['width']}x{content['height']}"
        picture = subprocess.run(
            ["grim", "-t", "ppm", "-g", geometry, "-"], env=self.clients, capture_output=True, check=True
        ).stdout
        header, width, height, pixels = parse_ppm(picture)
        lines = 0
        in_line = False
        for y in range(max(0, height - 60)):
            row = pixels[y * width * 3 : (y + 1) * width * 3]
            inked = any(sum(row[x * 3 : x * 3 + 3]) < 330 for x in range(width))
            if inked and not in_line:
                lines += 1
            in_line = inked
        return lines


def parse_ppm(data):
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at : at + 1].isspace():
            at += 1
        start = at
        while not data[at : at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    return fields[0], int(fields[1]), int(fields[2]), data[at:]


class WaylandNotice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.compositor = Compositor()

    @classmethod
    def tearDownClass(cls):
        cls.compositor.close()

    def run_host(self, arguments):
        return subprocess.Popen(
            arguments,
            env=self.compositor.clients,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            start_new_session=True,  # no terminal to fall back to
        )

    def test_notices_come_up_natively_and_keys_acknowledge_them(self):
        self.assertIsNotNone(self.compositor.display, "no Wayland socket")
        host = self.run_host([HOST, MODULE, "tag", "abc"])
        last = None
        for key in ("Return", "Escape"):
            window = self.compositor.next_notice("plugin-host", last)
            self.assertIsNotNone(window, "no notice window")
            deadline = time.monotonic() + PATIENCE
            while self.compositor.drawn_lines(window) < 1 and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertGreaterEqual(self.compositor.drawn_lines(window), 1)
            last = window["pid"]
            self.compositor.press(window, key)
        output, _ = host.communicate(timeout=PATIENCE)
        self.assertEqual(host.returncode, 0, output)
        self.assertIn(b'ParseTag("abc") -> 0x00000001 result "test\\0"', output)

    def test_a_megabyte_comes_up_wrapped(self):
        host = self.run_host([TEST_HOST, MODULE, "--notify", "words"])
        load = self.compositor.next_notice("desktop_test_host", None)
        self.assertIsNotNone(load)
        self.compositor.press(load, "Return")
        notice = self.compositor.next_notice("desktop_test_host", load["pid"])
        self.assertIsNotNone(notice)
        self.assertLessEqual(notice["window_rect"]["width"], 1280 // 2 + 60)
        # Drawn once the window has been painted: a busy machine may take a moment.
        deadline = time.monotonic() + PATIENCE
        lines = self.compositor.drawn_lines(notice)
        while lines < 25 and time.monotonic() < deadline:
            time.sleep(0.05)
            lines = self.compositor.drawn_lines(notice)
        self.assertGreaterEqual(lines, 25)
        self.compositor.press(notice, "Return")
        output, _ = host.communicate(timeout=PATIENCE)
        self.assertEqual(host.returncode, 0, output)
        self.assertIn(b"ReceiveNotify -> 0", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
