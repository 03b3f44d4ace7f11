"""Small helpers for driving the program under Xvfb as a user: clicks, keys, screenshots, memory,
and the longest GUI-thread stall in a span of time read from gui_ping's log."""
import os
import subprocess
import time

DISPLAY = os.environ.get("DISPLAY", ":115")
ENV = dict(os.environ, DISPLAY=DISPLAY)


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], env=ENV, check=True,
                          capture_output=True, text=True).stdout.strip()


def window(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=ENV,
                           capture_output=True, text=True)
    ids = found.stdout.split()
    return int(ids[0]) if ids else None


def origin(win):
    out = subprocess.run(["xwininfo", "-id", str(win)], env=ENV, capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Absolute upper-left X:"):
            values["x"] = int(line.split(":")[1])
        if line.startswith("Absolute upper-left Y:"):
            values["y"] = int(line.split(":")[1])
    return values["x"], values["y"]


def click(win, x, y, button=1, double=False):
    ox, oy = origin(win)
    xdo("mousemove", ox + x, oy + y)
    time.sleep(0.05)
    xdo("click", *(["--repeat", "2", "--delay", "80"] if double else []), button)


def key(*names):
    xdo("key", "--delay", "30", *names)


def type_text(text, delay_ms=120):
    xdo("type", "--delay", delay_ms, text)


def shot(path):
    subprocess.run(["import", "-display", DISPLAY, "-window", "root", path], env=ENV, check=True)


def memory(pid):
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(("VmRSS", "VmHWM")):
                name, value = line.split(":")
                values[name] = int(value.split()[0]) // 1024
    return values


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as refs:
        refs.write("5")


def longest_stall(log, start_ms, end_ms):
    """The longest ping delay answered in [start_ms, end_ms], and the count of answers over 50 ms.
    A stall still open at end_ms is counted by its age then."""
    longest, over, last = 0.0, 0, None
    with open(log) as lines:
        for line in lines:
            parts = line.split()
            if len(parts) != 2:
                continue
            at, delay = int(parts[0]), float(parts[1])
            if at < start_ms or at > end_ms + 60_000:
                continue
            if at > end_ms:
                # The first answer after the span closes a stall that began inside it.
                if at - delay <= end_ms:
                    longest = max(longest, end_ms - (at - delay))
                break
            longest = max(longest, delay)
            over += delay > 50
            last = at
    if last is None:
        longest = max(longest, end_ms - start_ms)
    return longest, over


def now_ms():
    return int(time.time() * 1000)
