#!/usr/bin/env python3
"""Runs a host on a terminal of its own, as a person at it would: Enter is
pressed once each notice is up (keys typed before a notice comes up are
discarded), and the screen is printed afterwards.

    run_on_terminal.py [--expect TEXT]... PROGRAM [ARGS...]

Fails when the program fails, stops showing anything for 30 s, or the
screen lacks an expected TEXT (the screen then goes to standard error). The program gets no graphical session, so its
notices come to the terminal.
"""
import os
import pty
import select
import signal
import sys


def main():
    args, expected = sys.argv[1:], []
    while len(args) >= 2 and args[0] == "--expect":
        expected.append(args[1])
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            os.execvpe(args[0], args, env)
        finally:
            os._exit(127)
    screen, answered, stalled = b"", 0, False
    while True:
        if not select.select([terminal], [], [], 30)[0]:
            stalled = True
            os.kill(pid, signal.SIGKILL)
            break
        try:
            data = os.read(terminal, 4096)
        except OSError:  # the terminal hung up: the program has ended
            break
        if not data:
            break
        screen += data
        while screen.count(b"press Enter") > answered:
            answered += 1
            os.write(terminal, b"\r")
    status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    text = screen.decode(errors="replace").replace("\r", "")
    failures = [f"no {want!r} on the screen" for want in expected if want not in text]
    if stalled:
        failures.append("the program showed nothing for 30 s")
    if status != 0:
        failures.append(f"the program ended with status {status}")
    if failures:
        sys.exit(f"{text}\n{args[0]}: " + "; ".join(failures))
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
