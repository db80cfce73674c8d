#!/usr/bin/python3
"""Hosts as they are, each a real process: they return from main with the
module loaded, unload it from a static destructor, fork during a notice,
cancel a thread that waits in one, are interrupted from their terminal, run
where pidfd_open is refused, or meet a notice program that does not take its
request.

Terminal notices are read off a pseudo-terminal and answered with Enter;
desktop notices are found on an X server of the suite's own and answered
with a real key press (tests/host_life/x_windows.c). Every wait is bounded:
a hang fails its test."""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

PATIENCE = 20.0  # for anything that should come at once
# The module gives a notice window 10 seconds to come up before it turns to
# the terminal; this much is left for the rest on a busy machine.
WINDOW_DEADLINE_BOUND = 10.0 + 20.0
PROMPT = b"press Enter"

paths = argparse.Namespace()


def program_title(path):
    """The title the module gives a program's notices: its file name up to
    the first '.', the first character as it is and the rest in lower case."""
    name = os.path.basename(os.path.realpath(path)).split(".")[0]
    return name[:1] + name[1:].lower()


def host_environment(display):
    environment = dict(os.environ)
    environment.pop("WAYLAND_DISPLAY", None)
    environment.pop("DISPLAY", None)
    if display:
        environment["DISPLAY"] = display
    return environment


def process_state(pid):
    """A process's state letter, or None once it is gone altogether."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


def notice_shown(host, number):
    """What the terminal showed from the end of notice `number` - 1 to the
    end of notice `number` (each ends with its prompt)."""
    end = -1
    for _ in range(number):
        start = end + 1
        end = host.output.find(PROMPT, start)
    return host.output[start:end]


class Host:
    """A host program on a pseudo-terminal of its own (its controlling
    terminal, the host in its foreground) or in a session with no terminal
    at all. Descriptors 3 and 4 of the host are the driver's control pipes."""

    def __init__(self, args, display=None, terminal=True):
        self.output = b""
        self.done = False
        self.status = None
        controls = [os.pipe() for _ in range(2)]
        environment = host_environment(display)
        if terminal:
            self.pid, self.fd = os.forkpty()
            if self.pid != 0:
                os.set_inheritable(self.fd, False)  # no later host gets it
        else:
            read_end, write_end = os.pipe()
            self.pid = os.fork()
            self.fd = read_end
        if self.pid == 0:
            try:
                if not terminal:
                    os.setsid()
                    null = os.open("/dev/null", os.O_RDONLY)
                    os.dup2(null, 0)
                    os.dup2(write_end, 1)
                    os.dup2(write_end, 2)
                moved = [os.dup(read) for read, _ in controls]
                for number, fd in enumerate(moved):
                    os.dup2(fd, 3 + number)
                    os.set_inheritable(3 + number, True)
                os.execve(args[0], args, environment)
            finally:
                os._exit(127)
        if not terminal:
            os.close(write_end)
        self.controls = []
        for read, write in controls:
            os.close(read)
            self.controls.append(write)

    def read(self, wait):
        if self.done:
            time.sleep(min(wait, 0.05))
            return
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return
        try:
            chunk = os.read(self.fd, 1 << 16)
        except OSError:  # a terminal whose last user has gone
            chunk = b""
        if chunk:
            self.output += chunk
        else:
            self.done = True

    def wait_for(self, marker, count=1, patience=PATIENCE):
        deadline = time.monotonic() + patience
        while self.output.count(marker) < count and time.monotonic() < deadline:
            if self.done and self.exited():
                break
            self.read(0.1)
        return self.output.count(marker) >= count

    def read_for(self, seconds):
        """Reads what the host writes in the next `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.read(min(0.05, max(0.0, deadline - time.monotonic())))

    def type(self, keys):
        os.write(self.fd, keys)

    def send(self, word, channel=0):
        os.write(self.controls[channel], word + b"\n")

    def exited(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is not None

    def finish(self, patience=PATIENCE):
        """The host's wait status once it has ended, or None when it has not
        ended within `patience`."""
        deadline = time.monotonic() + patience
        while not self.exited() and time.monotonic() < deadline:
            self.read(0.1)
        if self.status is not None:
            # What it wrote last is in the pipe or terminal already.
            while not self.done and select.select([self.fd], [], [], 0.2)[0]:
                self.read(0)
        return self.status

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.status = os.waitpid(self.pid, 0)[1]

    def close(self):
        self.kill()
        for fd in [self.fd] + self.controls:
            os.close(fd)

    def text(self):
        return self.output.decode("utf-8", "replace")[-6000:]


def describe(status):
    if status is None:
        return "still running"
    if os.WIFSIGNALED(status):
        return f"killed by signal {os.WTERMSIG(status)}"
    return f"exit status {os.WEXITSTATUS(status)}"


class XServer:
    """An X server of the suite's own that, like a desktop session's, does
    not reset when its last client leaves."""

    def __init__(self):
        for number in range(120, 140):
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(
                    f"/tmp/.X{number}-lock"):
                continue
            self.name = f":{number}"
            self.process = subprocess.Popen(
                ["Xvfb", self.name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", "-ardelay", "600000"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + PATIENCE
            while time.monotonic() < deadline:
                if self.tool("find", "-", "0").returncode == 1:  # answered: nothing titled "-"
                    return
                time.sleep(0.05)
            raise RuntimeError("the X server did not come up")
        raise RuntimeError("no free display number")

    def stop(self):
        self.process.terminate()
        self.process.wait()

    def tool(self, *args):
        return subprocess.run([paths.x_windows, *args], env=host_environment(self.name),
                              capture_output=True, text=True)

    def find(self, title, exclude=(), patience=PATIENCE):
        """The next notice window titled `title` (window, helper's pid), one
        whose program is none of `exclude`, or None."""
        found = self.tool("find", title, str(patience), *[str(pid) for pid in exclude])
        if found.returncode != 0:
            return None
        window, pid = found.stdout.split()
        return window, int(pid)

    def press(self, window, key="Return"):
        return self.tool("press", window, key).returncode == 0

    def answers(self, window, patience=PATIENCE):
        return self.tool("ping", window, str(patience)).returncode == 0

    def gone(self, window, patience):
        return self.tool("gone", window, str(patience)).returncode == 0


class HostLife(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def start(self, args, desktop=False, terminal=True):
        host = Host(args, self.x.name if desktop else None, terminal)
        self.addCleanup(host.close)
        return host

    def kill_later(self, pid):
        def kill():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.addCleanup(kill)

    def answer_prompt(self, host, count):
        self.assertTrue(host.wait_for(PROMPT, count), f"notice {count} never came:\n{host.text()}")
        host.type(b"\r")

    def answer_load_prompt(self, host, raw=False):
        """Answers life_host's load notice on its terminal (the host then
        says it has made its terminal raw, when asked to) and waits for the
        notice of the call it makes next."""
        self.answer_prompt(host, 1)
        if raw:
            self.assert_said(host, "raw")
        self.assertTrue(host.wait_for(PROMPT, 2), f"no notice after the load notice:\n{host.text()}")

    def answer_window(self, host, title, seen):
        """Finds the next notice window titled `title` and presses Enter in it."""
        found = self.x.find(title, seen)
        self.assertIsNotNone(found, f"no notice window titled {title!r}:\n{host.text()}")
        window, pid = found
        seen.append(pid)
        self.assertTrue(self.x.press(window), "the notice did not take the key")
        return window

    def window_after_load(self, host, seen):
        """Acknowledges life_host's load notice in its window; the window of
        the notice after it, and that notice's program."""
        self.answer_window(host, "life_host", seen)
        found = self.x.find("life_host", seen)
        self.assertIsNotNone(found, f"no notice after the load notice:\n{host.text()}")
        window, helper = found
        seen.append(helper)
        return window, helper

    def assert_ended_well(self, host):
        status = host.finish()
        self.assertIsNotNone(status, f"the host never ended:\n{host.text()}")
        self.assertNotIn(b"double free", host.output)
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
                        f"{describe(status)}:\n{host.text()}")

    def assert_said(self, host, line, patience=PATIENCE):
        self.assertTrue(host.wait_for(line.encode(), 1, patience), f"no {line!r}:\n{host.text()}")

    # A host that ends without unloading the module: it returns from main
    # (C) or simply ends (Python, which never unloads a library). The exit
    # must not crash it, on the terminal or on the desktop.
    def test_hosts_that_end_with_the_module_loaded(self):
        hosts = [
            ("C host", [paths.life_host, paths.module, "return"], "life_host",
             'ParseTag(return) -> 1 "test"'),
            ("Python ctypes host", ["/usr/bin/python3", paths.ctypes_host, paths.module],
             program_title("/usr/bin/python3"), 'ParseTag(python) -> 1 "test"'),
        ]
        for what, args, title, answer in hosts:
            for desktop in (False, True):
                with self.subTest(what, desktop=desktop):
                    host = self.start(args, desktop=desktop, terminal=not desktop)
                    seen = []
                    for notice in (1, 2):
                        if desktop:
                            self.answer_window(host, title, seen)
                        else:
                            self.answer_prompt(host, notice)
                    self.assert_said(host, answer)
                    self.assert_ended_well(host)

    # A static plug-in manager whose destructor, run by exit, calls
    # Uninitialize and then unloads the module: that last notice still bears
    # the program's title, and the host ends well.
    def test_a_static_manager_says_goodbye_and_unloads_at_exit(self):
        title = program_title(paths.manager_host)
        for desktop in (False, True):
            with self.subTest(desktop=desktop):
                host = self.start([paths.manager_host, paths.module], desktop=desktop,
                                  terminal=not desktop)
                seen = []
                for notice in (1, 2):
                    if desktop:
                        self.answer_window(host, title, seen)
                    else:
                        self.answer_prompt(host, notice)
                self.assert_said(host, 'ParseTag(managed) -> 1 "test"')
                if desktop:
                    self.answer_window(host, title, seen)
                else:
                    self.assertTrue(host.wait_for(PROMPT, 3), host.text())
                    last = notice_shown(host, 3)
                    self.assertIn(b"UnInitialize", last, host.text())
                    self.assertIn(f"[ {title} ]".encode(), last, host.text())
                    host.type(b"\r")
                self.assert_said(host, "unloaded")
                self.assert_ended_well(host)

    # A host forks (no exec) while a desktop notice is up; its child lives on
    # doing nothing; the host is killed. The notice goes with the host, not
    # with the child.
    def test_a_notice_goes_with_its_killed_host_not_with_a_forked_child(self):
        host = self.start([paths.life_host, paths.module, "fork-desktop"], desktop=True,
                          terminal=False)
        window, helper = self.window_after_load(host, [])
        host.send(b"fork")
        self.assert_said(host, "forked")
        self.assert_said(host, "child ")
        child = int(host.output.split(b"child ")[1].split()[0])
        self.kill_later(child)
        host.kill()
        self.assertTrue(self.x.gone(window, 10), "the notice stays up while the forked child lives")
        deadline = time.monotonic() + PATIENCE
        while process_state(helper) not in (None, "Z") and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn(process_state(helper), (None, "Z"), "the notice program lives on")

    # One thread of a host waits in a terminal notice while another forks:
    # the child's first notice comes up once the terminal is free (the child
    # has no copy of the first notice's hold on it), and each is answered.
    def test_a_child_forked_during_a_terminal_notice_shows_its_own(self):
        host = self.start([paths.life_host, paths.module, "fork-terminal"])
        self.answer_load_prompt(host)
        host.send(b"fork")
        self.assert_said(host, "forked")
        host.type(b"\r")
        self.assertTrue(host.wait_for(PROMPT, 3), f"the child's notice never came:\n{host.text()}")
        self.assertIn(b"Tag: child", notice_shown(host, 3), host.text())
        self.assert_said(host, 'ParseTag(held) -> 1 "test"')
        host.type(b"\r")
        self.assert_said(host, 'child: ParseTag(child) -> 1 "test"')
        self.assert_said(host, "child ended with 0")
        self.assert_ended_well(host)

    # Two processes of one host on one terminal, kept raw as a full-screen
    # program keeps it, make a call each at once: the notices take turns,
    # each Enter answers one, both calls answer 1 and the terminal is left
    # in the host's mode.
    def test_two_processes_on_one_terminal_take_turns(self):
        host = self.start([paths.life_host, paths.module, "two-processes"])
        self.answer_prompt(host, 1)
        self.assert_said(host, "raw")
        host.send(b"first", 0)
        self.assertTrue(host.wait_for(PROMPT, 2), host.text())
        host.send(b"second", 1)
        self.assert_said(host, "second calling")
        # The second notice waits for the first: none comes meanwhile.
        host.read_for(1.0)
        self.assertEqual(host.output.count(PROMPT), 2,
                         f"two notices on one terminal at once:\n{host.text()}")
        host.type(b"\r")
        self.assert_said(host, 'ParseTag(first) -> 1 "test"')
        self.assertTrue(host.wait_for(PROMPT, 3), f"the second notice never came:\n{host.text()}")
        host.type(b"\r")
        self.assert_said(host, 'ParseTag(second) -> 1 "test"')
        self.assert_said(host, "terminal mode kept")
        self.assert_ended_well(host)

    # A host (kept raw) ends with the module loaded while another of its
    # threads waits in a terminal notice: the terminal gets the host's mode
    # back, not the notice's.
    def test_a_host_that_ends_during_a_terminal_notice_gives_its_terminal_back(self):
        host = self.start([paths.life_host, paths.module, "end-during-notice"])
        self.answer_load_prompt(host, raw=True)
        host.send(b"end")
        self.assert_said(host, "child ended with 0")
        self.assert_said(host, "terminal mode kept")
        self.assert_ended_well(host)

    # A thread cancelled while it waits in a notice: the notice is no
    # cancellation point, so the call goes on until the user answers and
    # returns as usual; the thread ends at its next cancellation point. The
    # terminal gets its mode back, no descriptor stays behind, no child is
    # left unreaped, and the next notice of the host (from another thread)
    # comes up.
    def test_a_thread_cancelled_in_a_notice_finishes_the_call(self):
        for desktop in (False, True):
            with self.subTest(desktop=desktop):
                host = self.start([paths.life_host, paths.module, "cancel"], desktop=desktop,
                                  terminal=not desktop)
                seen = []
                if desktop:
                    window, _ = self.window_after_load(host, seen)
                else:
                    self.answer_load_prompt(host)
                host.send(b"cancel")
                self.assert_said(host, "cancel sent")
                if desktop:
                    self.assertTrue(self.x.answers(window), "the notice went with the cancel")
                    self.assertTrue(self.x.press(window), "the notice did not take the key")
                else:
                    host.type(b"\r")
                self.assert_said(host, 'thread cancelled, call returned: 1 "test"')
                self.assert_said(host, "zombies: 0")
                self.assertIn(b"descriptors kept", host.output, host.text())
                if desktop:
                    self.assertTrue(self.x.gone(window, PATIENCE), "the notice stayed up")
                    self.answer_window(host, "life_host", seen)
                else:
                    self.assertIn(b"terminal mode kept", host.output, host.text())
                    self.answer_prompt(host, 3)
                self.assert_said(host, 'ParseTag(after) -> 1 "test"')
                self.assert_ended_well(host)

    # Ctrl+C typed on the host's terminal while a desktop notice is up, in a
    # host that ignores SIGINT or handles it (as Python does): the signal is
    # the host's business; the notice stays up and the call waits for the
    # user's answer.
    def test_ctrl_c_on_the_hosts_terminal_leaves_a_desktop_notice_up(self):
        for sigint in ("ignore", "handle"):
            with self.subTest(sigint=sigint):
                host = self.start([paths.life_host, paths.module, "--sigint", sigint, "return"],
                                  desktop=True, terminal=True)
                window, _ = self.window_after_load(host, [])
                self.assert_said(host, "calling")
                host.type(b"\x03")
                # The terminal echoes ^C once it has signalled its foreground.
                self.assert_said(host, "^C")
                if sigint == "handle":
                    self.assert_said(host, "SIGINT caught")
                self.assertTrue(self.x.answers(window), "Ctrl+C took the notice away")
                self.assertNotIn(b"ParseTag(return) ->", host.output, host.text())
                self.assertTrue(self.x.press(window), "the notice did not take the key")
                self.assert_said(host, 'ParseTag(return) -> 1 "test"')
                self.assert_ended_well(host)

    # A notice program that ends without the user's answer (killed here) is a
    # notice not acknowledged: the call answers 0.
    def test_a_killed_notice_program_is_no_acknowledgement(self):
        host = self.start([paths.life_host, paths.module, "return"], desktop=True,
                          terminal=False)
        _, helper = self.window_after_load(host, [])
        with open(f"/proc/{helper}/comm") as comm:
            self.assertEqual(comm.read().strip(), "tovrel-notice")
        os.kill(helper, signal.SIGKILL)
        self.assert_said(host, 'ParseTag(return) -> 0 ""')
        self.assert_said(host, "zombies: 0")
        self.assert_ended_well(host)

    # A copy of the module whose notice program is a stand-in of the test's.
    def standin_module(self, mode):
        directory = tempfile.mkdtemp(prefix="tovrel-standin-")
        self.addCleanup(shutil.rmtree, directory, True)
        shutil.copy(paths.module, os.path.join(directory, os.path.basename(paths.module)))
        shutil.copy(paths.standin, os.path.join(directory, "tovrel-notice"))
        with open(os.path.join(directory, "standin.mode"), "w") as mode_file:
            mode_file.write(mode + "\n")
        return directory, os.path.join(directory, os.path.basename(paths.module))

    def take_standin(self, directory, host):
        """The stand-in that was started for the notice now on the terminal:
        it must have been ended by then."""
        pid_path = os.path.join(directory, "standin.pid")
        self.assertTrue(os.path.exists(pid_path), f"no stand-in was started:\n{host.text()}")
        with open(pid_path) as pid_file:
            pid = int(pid_file.read())
        os.remove(pid_path)
        self.kill_later(pid)
        self.assertIn(process_state(pid), (None, "Z"),
                      "the notice program was not ended at the window's deadline")
        return pid

    # A notice program that does not take its request (never reads it, or
    # closes its channel and lingers) holds the host no longer than the
    # window's deadline: it is ended and the notice comes up in the terminal.
    def test_a_notice_program_that_does_not_take_its_request(self):
        cases = [("silent", "big", 'ParseTag(big) -> 1 "test"'),
                 ("close-linger", "load-only", None)]
        for mode, action, answer in cases:
            with self.subTest(mode):
                directory, module = self.standin_module(mode)
                host = self.start([paths.life_host, module, action], desktop=True)
                started = time.monotonic()
                self.assertTrue(host.wait_for(PROMPT, 1, WINDOW_DEADLINE_BOUND),
                                f"no notice {time.monotonic() - started:.0f} s on:\n{host.text()}")
                self.take_standin(directory, host)
                host.type(b"\r")
                if answer:
                    self.assert_said(host, "calling")
                    started = time.monotonic()
                    self.assertTrue(
                        host.wait_for(PROMPT, 2, WINDOW_DEADLINE_BOUND),
                        f"no notice {time.monotonic() - started:.0f} s on:\n{host.text()[-2000:]}")
                    self.take_standin(directory, host)
                    host.type(b"\r")
                    self.assert_said(host, answer)
                self.assert_said(host, "zombies: 0")
                self.assert_ended_well(host)

    # Where pidfd_open is refused (an older kernel, a container's profile):
    # every notice program is still reaped, and one whose window does not
    # come up in time is ended at the deadline.
    def test_without_pidfd_open(self):
        with self.subTest("desktop notices"):
            host = self.start([paths.life_host, paths.module, "--seccomp", "return"],
                              desktop=True, terminal=False)
            seen = []
            for _ in (1, 2):
                self.answer_window(host, "life_host", seen)
            self.assert_said(host, 'ParseTag(return) -> 1 "test"')
            self.assert_said(host, "zombies: 0")
            self.assert_ended_well(host)
        with self.subTest("a late notice program"):
            directory, module = self.standin_module("silent")
            host = self.start([paths.life_host, module, "--seccomp", "load-only"], desktop=True)
            self.assertTrue(host.wait_for(PROMPT, 1, WINDOW_DEADLINE_BOUND), host.text())
            pid = self.take_standin(directory, host)
            host.type(b"\r")
            self.assert_said(host, "zombies: 0")
            self.assert_ended_well(host)
            self.assertIsNone(process_state(pid), "the late notice program was never reaped")


def main():
    parser = argparse.ArgumentParser()
    for option in ("module", "helper", "life-host", "manager-host", "ctypes-host", "standin",
                   "x-windows"):
        parser.add_argument("--" + option, required=True)
    known, rest = parser.parse_known_args()
    vars(paths).update(vars(known))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
