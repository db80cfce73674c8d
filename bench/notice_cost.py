#!/usr/bin/env python3
"""What a long notice costs on Linux, as rows of the bench table.

    notice_cost.py helper TOVREL_NOTICE      (on the display DISPLAY names)
    notice_cost.py terminal MODULE
    notice_cost.py fallback PLUGIN_HOST MODULE

helper: runs the window program on texts of each hard kind, 1 MB and 8 MB,
and reports the CPU it uses once its window is up (until it has been idle
for a second) and its peak memory beyond that of a one-line notice.
terminal: a host on a pseudo-terminal of its own (C locale) shows a 64 MB
notice of bytes that are each made visible as four; reports how much the
host's peak memory grew during the call.
fallback: how long a host takes to its first notice in the terminal when the
display named cannot be used (nobody there, a compositor gone, a server that
wants a cookie the host lacks), beside a host with no display named at all.
"""
import ctypes
import os
import pty
import random
import select
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
MB = 1 << 20


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def text_of(kind, size):
    rng = random.Random(7)
    if kind == "words":
        words = []
        length = 0
        while length < size:
            word = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 10)))
            words.append(word)
            length += len(word) + 1
        return b" ".join(words)[:size]
    if kind == "one run":
        return b"x" * size
    if kind == "line breaks":
        return b"\n" * size
    if kind == "random bytes":
        return rng.randbytes(size).replace(b"\0", b"\1")
    return b"host text"


def helper_cost(helper, text):
    """CPU seconds after the window is up, and peak memory in KB."""
    with tempfile.TemporaryFile() as request:
        # Made by the module's own encoder, beside the program.
        encoder = os.path.join(os.path.dirname(helper), "notice_request")
        subprocess.run([encoder, "Title"], input=text, stdout=request, check=True)
        request.seek(0)
        up_read, up_write = os.pipe()
        process = subprocess.Popen([helper], stdin=request, stdout=up_write, stderr=subprocess.DEVNULL)
        os.close(up_write)
        try:
            ready, _, _ = select.select([up_read], [], [], 120)
            if not ready or not os.read(up_read, 1):
                return None, None
            at_window = cpu_seconds(process.pid)
            used = at_window
            idle_since = time.monotonic()
            deadline = time.monotonic() + 600
            while time.monotonic() - idle_since < 1.5 and time.monotonic() < deadline:
                time.sleep(0.1)
                now = cpu_seconds(process.pid)
                if now > used:
                    idle_since = time.monotonic()
                used = now
            return used - at_window, peak_memory_kb(process.pid)
        finally:
            process.kill()
            process.wait()
            os.close(up_read)


def helper_rows(helper):
    # The smallest of a few: the first run may build the font caches.
    baseline = min(helper_cost(helper, text_of("one line", 0))[1] for _ in range(3))
    for size in (MB, 8 * MB):
        for kind in ("words", "one run", "line breaks", "random bytes"):
            cpu, peak = helper_cost(helper, text_of(kind, size))
            label = f"{size // MB} MB of {kind}"
            if cpu is None:
                print(f"| Linux desktop notice, {label} | no window | | no |")
                continue
            per_mb = cpu / (size / MB)
            beyond = (peak - baseline) / 1024
            times = beyond / (size / MB)
            met = "yes" if per_mb < 0.3 and times < 4 else "no"
            print(
                f"| Linux desktop notice, {label}: CPU after the window is up; memory beyond a "
                f"one-line notice | {cpu:.2f} s ({per_mb:.2f} s/MB); {beyond:.0f} MB ({times:.1f}x "
                f"the text) | < 0.3 s/MB; < 4x | {met} |",
                flush=True,
            )


def terminal_row(module):
    size = 64 * MB
    pid, terminal = pty.fork()
    if pid == 0:
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_CTYPE"):
            os.environ.pop(name, None)
        os.environ["LANG"] = "C"
        plugin = ctypes.CDLL(module)
        text = b"\x80" * size
        before = peak_memory_kb(os.getpid())
        notify = plugin.ReceiveNotify
        notify.argtypes = [ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_size_t]
        notify(0, text, 0, 0)
        grown = peak_memory_kb(os.getpid()) - before
        sys.stderr.write(f"\nGROWN {grown}\n")
        sys.stderr.flush()
        os._exit(0)
    seen = b""
    prompts = 0
    while True:
        try:
            chunk = os.read(terminal, 1 << 20)
        except OSError:
            break
        if not chunk:
            break
        seen = (seen + chunk)[-256:]
        if b"press Enter" in seen:
            prompts += 1
            seen = b""
            os.write(terminal, b"\r")
        if b"GROWN " in seen and seen.endswith(b"\n"):
            break
    os.waitpid(pid, 0)
    grown = int(seen.split(b"GROWN ")[1].split()[0]) if b"GROWN " in seen else -1
    # The entry point makes the notice's text, a copy of the host's: what the
    # notice adds to that is the figure.
    added = grown - size // 1024
    met = "yes" if 0 <= grown and added < 1024 else "no"
    print(
        f"| Linux terminal notice, 64 MB of bytes each shown as four: the host's peak memory growth "
        f"during the call | {grown / 1024:.1f} MB (the call's copy of the text + {added / 1024:.1f} MB)"
        f" | the copy + a buffer (< 1 MB) | {met} |"
    )


def seconds_to_terminal_notice(host, module, environment):
    """From starting the host to its first notice on its terminal; the
    median of five."""
    times = []
    for _ in range(5):
        start = time.monotonic()
        pid, terminal = pty.fork()
        if pid == 0:
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
                os.environ.pop(name, None)
            os.environ.update(environment)
            os.execv(host, [host, module])
        seen = b""
        shown = None
        while shown is None:
            ready, _, _ = select.select([terminal], [], [], 30)
            chunk = os.read(terminal, 4096) if ready else b""
            if not chunk:
                break
            seen += chunk
            if b"press Enter" in seen:
                shown = time.monotonic() - start
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(terminal)
        if shown is not None:
            times.append(shown)
    return sorted(times)[len(times) // 2] if times else None


def free_display():
    for number in range(140, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise RuntimeError("no free display number")


def fallback_rows(host, module):
    work = tempfile.mkdtemp()
    number = free_display()
    cookie = os.path.join(work, "cookie")
    with open(cookie, "wb") as authority:
        field = lambda data: len(data).to_bytes(2, "big") + data
        authority.write(b"\xff\xff\0\0" + field(str(number).encode()) + field(b"MIT-MAGIC-COOKIE-1") + field(os.urandom(16)))
    server = subprocess.Popen(["Xvfb", f":{number}", "-auth", cookie, "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                break
            time.sleep(0.05)
        cases = [
            ("no display named", {}),
            ("DISPLAY with no server", {"DISPLAY": f":{free_display()}"}),
            ("WAYLAND_DISPLAY with no compositor", {"WAYLAND_DISPLAY": "gone", "XDG_RUNTIME_DIR": work}),
            ("an X server that refuses the host", {"DISPLAY": f":{number}", "XAUTHORITY": os.path.join(work, "none")}),
        ]
        for what, environment in cases:
            took = seconds_to_terminal_notice(host, module, environment)
            figure = "none" if took is None else f"{took * 1000:.0f} ms"
            goal = "" if not environment else "< 0.5 s"
            met = "" if not environment else ("yes" if took is not None and took < 0.5 else "no")
            print(f"| Linux notice in the terminal, {what}: from the host's start (5 runs) | {figure} | {goal} | {met} |")
    finally:
        server.kill()
        server.wait()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    if sys.argv[1] == "helper":
        helper_rows(sys.argv[2])
    elif sys.argv[1] == "fallback":
        fallback_rows(sys.argv[2], sys.argv[3])
    else:
        terminal_row(sys.argv[2])
